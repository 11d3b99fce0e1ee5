package velkor;

import java.awt.GridLayout;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JTextField;

/** The panels' blocks of rows: each row a label and the field it names, in two columns. */
final class FieldGrid {
    private FieldGrid() {
    }

    /** A grid of one row per label: {@code labels[i]}, then {@code fields[i]}. */
    static JPanel of(String[] labels, JComponent... fields) {
        JPanel grid = new JPanel(new GridLayout(labels.length, 2));
        for (int i = 0; i < labels.length; i++) {
            grid.add(new JLabel(labels[i]));
            grid.add(fields[i]);
        }
        return grid;
    }

    /** {@code prefix} followed by 1, 2, ... {@code n}. */
    static String[] numbered(String prefix, int n) {
        String[] labels = new String[n];
        for (int i = 0; i < n; i++) {
            labels[i] = prefix + (i + 1);
        }
        return labels;
    }

    /** A text field that aligns its text to the right, as the panels' number fields do. */
    static JTextField rightAligned() {
        JTextField f = new JTextField();
        f.setHorizontalAlignment(JTextField.RIGHT);
        return f;
    }
}

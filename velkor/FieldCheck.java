package velkor;

import java.awt.event.FocusAdapter;
import java.awt.event.FocusEvent;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import velkor.save.Refusal;

/**
 * Checks a field when the user leaves it or confirms it with Enter: a text its panel would
 * refuse to write is named at once in the panels' error box, with the range, and stays in the
 * field to be corrected. A refused text is named once; the next change of the text starts afresh.
 * A save names it again, as it leaves that value as stored.
 */
final class FieldCheck {
    /** Throws the refusal of a text the panel would not write; passes any other. */
    interface Rule {
        void check(String text) throws Refusal;
    }

    private static final String REPORTED = "velkor.refusedText";

    private FieldCheck() {
    }

    static void attach(final JTextField field, final Rule rule) {
        field.addFocusListener(new FocusAdapter() {
            @Override
            public void focusLost(FocusEvent e) {
                // A box or another window taking the focus is no leaving of the field.
                if (!e.isTemporary()) {
                    SwingUtilities.invokeLater(() -> report(field, rule));
                }
            }
        });
        field.addActionListener(e -> SwingUtilities.invokeLater(() -> report(field, rule)));
        field.getDocument().addDocumentListener(new DocumentListener() {
            public void insertUpdate(DocumentEvent e) {
                field.putClientProperty(REPORTED, null);
            }

            public void removeUpdate(DocumentEvent e) {
                field.putClientProperty(REPORTED, null);
            }

            public void changedUpdate(DocumentEvent e) {
            }
        });
    }

    /**
     * True when the field's text passes its rule; otherwise names the refusal in its box,
     * unless it was named for this very text already, and returns false.
     */
    static boolean report(JTextField field, Rule rule) {
        String text = field.getText();
        try {
            rule.check(text);
            return true;
        } catch (Refusal r) {
            if (!text.equals(field.getClientProperty(REPORTED))) {
                field.putClientProperty(REPORTED, text);
                RefusalBox.show(r);
            }
            return false;
        }
    }
}

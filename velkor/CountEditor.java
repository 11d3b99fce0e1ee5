package velkor;

import java.awt.Component;
import javax.swing.DefaultCellEditor;
import javax.swing.JTable;
import javax.swing.JTextField;
import velkor.save.FieldRules;
import velkor.save.Refusal;

/**
 * The editor of an inventory count cell: a count from 0 to 99, or the count the cell showed
 * (a sold row may read -28). Any other text is refused when the cell is left or confirmed, with
 * the range in the error box, and stays in the cell to be corrected.
 */
final class CountEditor extends DefaultCellEditor {
    private static final long serialVersionUID = 1L;

    private final JTextField field;
    /** The cell's text when the edit began: given back unchanged, it is taken as it was. */
    private String shown = "";
    private Object value;
    /** Set while the window takes its edits without the user (no box then). */
    boolean quiet;

    CountEditor() {
        super(FieldGrid.rightAligned());
        field = (JTextField) getComponent();
        setClickCountToStart(2);
    }

    @Override
    public Component getTableCellEditorComponent(JTable table, Object v, boolean selected, int row,
            int column) {
        shown = v == null ? "" : v.toString();
        value = v;
        return super.getTableCellEditorComponent(table, v, selected, row, column);
    }

    @Override
    public Object getCellEditorValue() {
        return value;
    }

    @Override
    public boolean stopCellEditing() {
        try {
            value = typedValue();
        } catch (Refusal r) {
            if (!quiet) {
                RefusalBox.show(r);
            }
            return false;
        }
        return super.stopCellEditing();
    }

    /** The value ending the edit now would give the cell; the refusal of a count out of range. */
    Object typedValue() throws Refusal {
        String text = field.getText();
        return text.equals(shown) ? value : Integer.valueOf(FieldRules.parseCount(text));
    }
}

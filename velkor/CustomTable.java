package velkor;

import java.awt.Component;
import java.util.ArrayList;
import java.util.List;
import javax.swing.JTable;
import javax.swing.event.TableModelEvent;
import javax.swing.table.DefaultTableModel;
import javax.swing.table.TableColumnModel;
import javax.swing.text.JTextComponent;
import velkor.kaizou.Items;
import velkor.save.FieldRules;
import velkor.save.Refusal;
import velkor.save.SaveLayout;

/**
 * One inventory table bound to one catalog: a row per catalog entry with its sold flag, name
 * and count. Only writeData() (and clean()) touch the save image.
 */
public class CustomTable extends JTable {
    private static final long serialVersionUID = 1L;

    /** Area offsets of the first and the last count byte (item codes 0 and 1116). */
    static final int REGION_START = SaveLayout.COUNTS;
    static final int REGION_END = SaveLayout.COUNTS + SaveLayout.LAST_CODE;

    static final int SELL = 0;
    static final int NAME = 1;
    static final int KOSU = 2;

    private static final String[] HEADERS = {"", "アイテム名", "個数"};
    private static final int[] WIDTHS = {30, 200, 30};
    /** Column types when there is no first row to take them from. */
    private static final Class<?>[] TYPES = {Boolean.class, String.class, Integer.class};

    DefaultTableModel dtm;
    Items items;
    Velkor main;
    /** The sold flag that will be written for each row; follows the row's check box. */
    boolean[] sell = new boolean[0];
    /** The count byte each row was filled from; a row that still gives it is not written. */
    private int[] filled = new int[0];

    public CustomTable(Items items, Velkor main) {
        this.items = items;
        this.main = main;
        makeTable();
    }

    public void makeTable() {
        dtm = new DefaultTableModel(HEADERS, 0);
        dtm.addTableModelListener(this::followCheckBoxes);
        setModel(dtm);
        TableColumnModel cm = getColumnModel();
        for (int i = 0; i < WIDTHS.length; i++) {
            cm.getColumn(i).setPreferredWidth(WIDTHS[i]);
        }
        cm.getColumn(KOSU).setCellEditor(new CountEditor());
        setAutoResizeMode(AUTO_RESIZE_OFF);
    }

    /** Keeps sell[] equal to the check boxes whatever changed them (editor, checkAll, code). */
    private void followCheckBoxes(TableModelEvent e) {
        if (e.getType() != TableModelEvent.UPDATE
                || (e.getColumn() != SELL && e.getColumn() != TableModelEvent.ALL_COLUMNS)) {
            return;
        }
        int last = Math.min(e.getLastRow(), Math.min(sell.length, dtm.getRowCount()) - 1);
        for (int r = Math.max(e.getFirstRow(), 0); r <= last; r++) {
            sell[r] = Boolean.TRUE.equals(dtm.getValueAt(r, SELL));
        }
    }

    public void setAllData() {
        dtm.setRowCount(0);
        int[] codes = items.getItemNums();
        sell = new boolean[codes.length];
        filled = new int[codes.length];
        for (int j = 0; j < codes.length; j++) {
            sell[j] = items.isSold(j);
            filled[j] = ItemManager.countByte(items.getKosu(j), sell[j]);
            dtm.addRow(new Object[] {sell[j], items.getItemName(codes[j]), items.getKosu(j)});
        }
    }

    /**
     * Flags and counts are editable, names are not, wherever the user has moved the column. A
     * row the window never writes is read-only as a whole: the first row of every table, and a
     * row whose code has no count byte.
     */
    @Override
    public boolean isCellEditable(int row, int column) {
        return convertColumnIndexToModel(column) != NAME && isWritten(convertRowIndexToModel(row));
    }

    /** Whether writeData writes the row (model index): not the first, with a count byte. */
    boolean isWritten(int row) {
        int[] codes = items.getItemNums();
        return row >= 1 && row < codes.length && codes[row] >= 0
                && codes[row] <= REGION_END - REGION_START;
    }

    /**
     * The column's fixed type: check box, text, integer. These are the types of the values a
     * filled first row holds; fixing them keeps the types when the table has no rows or the
     * first row's count cell was emptied, and keeps the count column integers-only.
     */
    @Override
    public Class<?> getColumnClass(int column) {
        return TYPES[convertColumnIndexToModel(column)];
    }

    /** Puts num, as text, into the count cell of every row but the first. */
    public void setItemNums(int num) {
        String text = String.valueOf(num);
        for (int r = 1; r < dtm.getRowCount(); r++) {
            dtm.setValueAt(text, r, KOSU);
        }
    }

    /** Ticks every row but the first. */
    public void checkAll() {
        for (int r = 1; r < dtm.getRowCount(); r++) {
            dtm.setValueAt(Boolean.TRUE, r, SELL);
            sell[r] = true;
        }
    }

    /** Sets every count byte of the inventory region to 0. */
    public void clean() {
        for (int a = REGION_START; a <= REGION_END; a++) {
            main.writeData1(a, 0);
        }
    }

    /**
     * Writes every row but the first into its count byte: the count, plus 128 when the row's
     * flag is set. A count that is not a decimal integer, or that the byte cannot hold with the
     * row's flag (it would read back as another count or flag), leaves its byte alone, and so
     * does a code outside the inventory region (a bad catalog line must not reach other save data).
     */
    public void writeData() {
        writeData(true);
    }

    /**
     * Writes the rows (see {@link #writeData()}); unless {@code all}, only those the user changed,
     * so that a row sharing its code with another (a code listed twice) never writes back the
     * count it was filled with over the other row's edit.
     */
    public void writeData(boolean all) {
        for (int[] w : pendingWrites(all, false)) {
            main.writeData1(w[0], w[1]);
        }
    }

    /**
     * What writeData(all) writes, in order: pairs of area offset and value. With {@code typed},
     * a count still being typed is taken as ending the edit would take it, and one that would be
     * refused adds a null.
     */
    List<int[]> pendingWrites(boolean all, boolean typed) {
        List<int[]> writes = new ArrayList<int[]>();
        int[] codes = items.getItemNums();
        int rows = Math.min(dtm.getRowCount(), Math.min(codes.length, sell.length));
        int typing = -1;
        Object typedValue = null;
        if (typed && isEditing() && convertColumnIndexToModel(getEditingColumn()) == KOSU
                && getCellEditor() instanceof CountEditor) {
            typing = convertRowIndexToModel(getEditingRow());
            try {
                typedValue = ((CountEditor) getCellEditor()).typedValue();
            } catch (Refusal r) {
                writes.add(null);
                typing = -1;
            }
        }
        for (int r = 1; r < rows; r++) {
            Object cell = r == typing ? typedValue : dtm.getValueAt(r, KOSU);
            if (cell == null) {
                continue;
            }
            int count;
            try {
                count = Integer.parseInt(cell.toString());
            } catch (NumberFormatException e) {
                continue;
            }
            if (!isWritten(r) || !FieldRules.countStorable(count, sell[r])) {
                continue;
            }
            int value = ItemManager.countByte(count, sell[r]);
            if (all || r >= filled.length || value != filled[r]) {
                writes.add(new int[] {REGION_START + codes[r], value});
            }
        }
        return writes;
    }

    /**
     * Ends an edit in progress so that what was typed counts. A value the editor refuses is
     * dropped, or with keepRefused put into the cell as typed, so that writeData leaves that
     * row's count byte alone.
     */
    void commitEdit(boolean keepRefused) {
        if (!isEditing()) {
            return;
        }
        int row = getEditingRow();
        int col = getEditingColumn();
        Component c = getEditorComponent();
        CountEditor counts = getCellEditor() instanceof CountEditor ? (CountEditor) getCellEditor() : null;
        if (counts != null) {
            counts.quiet = true;
        }
        try {
            if (getCellEditor().stopCellEditing()) {
                return;
            }
        } finally {
            if (counts != null) {
                counts.quiet = false;
            }
        }
        getCellEditor().cancelCellEditing();
        if (keepRefused && c instanceof JTextComponent) {
            setValueAt(((JTextComponent) c).getText(), row, col);
        }
    }
}

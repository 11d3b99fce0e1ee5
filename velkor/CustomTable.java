package velkor;

import javax.swing.JTable;
import javax.swing.table.DefaultTableModel;
import velkor.kaizou.Items;

/** One inventory table bound to one catalog. (Skeleton.) */
public class CustomTable extends JTable {
    DefaultTableModel dtm;
    Items items;
    Velkor main;
    boolean[] sell = new boolean[0];

    public CustomTable(Items items, Velkor main) {
        this.items = items;
        this.main = main;
    }

    public void makeTable() {}
    public void setAllData() {}
    public boolean isCellEditable(int row, int column) { return column != 1; }
    public Class<?> getColumnClass(int column) { return Object.class; }
    public void setItemNums(int num) {}
    public void checkAll() {}
    public void clean() {}
    public void writeData() {}
}

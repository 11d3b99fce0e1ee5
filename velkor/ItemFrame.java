package velkor;

import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import javax.swing.JCheckBox;
import javax.swing.JFrame;
import velkor.kaizou.Items;

/** The inventory window: one table per catalog, written back when it closes. (Skeleton.) */
public class ItemFrame extends JFrame implements ActionListener {
    Velkor main;
    ItemManager itemManager;
    CustomTable[] table = new CustomTable[9];
    Items[] items = new Items[9];
    JCheckBox clean;

    public ItemFrame(Velkor main, ItemManager itemManager) {
        super("所持品一覧");
        this.main = main;
        this.itemManager = itemManager;
    }

    public void writeItemData() {}
    public void actionPerformed(ActionEvent e) {}

    /**
     * Called by the main window before it reads another image or changes the save area:
     * writes this window's tables into the area and image they were read from, then closes.
     */
    public void closeAndWrite() {}
}

package velkor;

import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.io.File;
import javax.swing.JButton;
import javax.swing.JPanel;
import velkor.kaizou.CustomJFrame;

/**
 * The editor's main window and the one route from the panels to the store and catalogs.
 * (Skeleton: filled in by the main-window work.)
 */
public class Velkor extends CustomJFrame implements ActionListener {
    VKCalculate c;
    VKMenuBar menubar;
    BasicInfoPanel basicPanel;
    PilotList pilotList;
    MachineList machineList;
    PilotPanel pilotPanel;
    MachinePanel machinePanel;
    ItemManager itemManager;
    JButton itemButton;

    public Velkor() {
        super("Velkor");
    }

    public static void main(String[] args) {
        new Velkor().setVisible(true);
    }

    public int readData1(int address) { return c.readData(address); }
    public int readData2(int address) { return c.readData2(address); }
    public long readData4(int address) { return c.readData4(address); }
    public void writeData1(int address, int data) { c.writeData(address, data); }
    public void writeData2(int address, int data) { c.writeData2(address, data); }
    public void writeData4(int address, long data) { c.writeData4(address, data); }
    public int getItemNum(int shu, String name) { return itemManager.getItemNum(shu, name); }
    public String getItemName(int shu, int data) { return itemManager.getItemName(shu, data); }
    public void setPilotData() {}
    public void setMachineData() {}

    /**
     * A number that changes whenever a new image is read and whenever the current save area
     * changes. A panel remembers it when it loads (setData) and writes back (writeData) only
     * while it is unchanged, so it never writes a record into another area or file.
     */
    public int getImageStamp() { return 0; }

    /** The inventory window tells the main window that it has closed (and written back). */
    public void inventoryClosed(ItemFrame frame) {}

    public void open(File file) {}
    public void save(File file) {}
    public void setSaveSlot(int position) {}
    public boolean saveIsExists() { return false; }
    public int getCurrentSaveSlot() { return -1; }
    public void setAllData() {}
    public JPanel makeListTitlePanel() { return new JPanel(); }
    public void actionPerformed(ActionEvent e) {}
}

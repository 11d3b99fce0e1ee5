package velkor;

import java.awt.Color;
import java.awt.Container;
import java.awt.Dimension;
import java.awt.GridLayout;
import java.awt.Toolkit;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.List;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JLabel;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.SwingConstants;
import javax.swing.SwingUtilities;
import velkor.kaizou.CustomJFrame;

/**
 * The editor's main window: it owns the save image store, the item catalogs, the menu bar and
 * the editing panels, and it is the one route from the panels to the store and the catalogs.
 *
 * <p>Only a usable image ever becomes current: a file that cannot be read, or that is too short
 * for the fields of save area 1, is refused and no file is current afterwards. The image stamp
 * changes with every image read and every change of the current area; the panels and inventory
 * windows write back only while the stamp they loaded under is still current.
 */
public class Velkor extends CustomJFrame implements ActionListener, SaveArea {
    static final int WIDTH = 700;
    static final int HEIGHT = 510;
    /** Area base of each save-area menu position (the last, the suspend area, stays disabled). */
    static final int[] BASES = VKCalculate.BASES;

    VKCalculate c;
    VKMenuBar menubar;
    BasicInfoPanel basicPanel;
    PilotList pilotList;
    MachineList machineList;
    PilotPanel pilotPanel;
    MachinePanel machinePanel;
    ItemManager itemManager;
    JButton itemButton;
    /** The last files opened, at the end of the File menu. */
    RecentFiles recent;

    /** Changes with every image read and every change of the current area. */
    private int imageStamp;
    /** The inventory windows that are open, in the order they were opened. */
    private final List<ItemFrame> inventories = new ArrayList<ItemFrame>();

    public Velkor() {
        super("Velkor");
        setSize(WIDTH, HEIGHT);
        Dimension screen = Toolkit.getDefaultToolkit().getScreenSize();
        setLocation((int) (screen.getWidth() - WIDTH) / 2, (int) (screen.getHeight() - HEIGHT) / 2);

        c = new VKCalculate();
        menubar = new VKMenuBar(this);
        basicPanel = new BasicInfoPanel(this);
        pilotList = new PilotList(this);
        machineList = new MachineList(this);
        pilotPanel = new PilotPanel(this, pilotList);
        machinePanel = new MachinePanel(this, machineList);
        itemButton = new JButton("所持品一覧");
        itemButton.setActionCommand("test");
        itemButton.addActionListener(this);
        itemManager = new ItemManager(this);
        recent = new RecentFiles(menubar.fileMenu, menubar::open);

        JPanel titles = makeListTitlePanel();
        JScrollPane pilotScroll = new JScrollPane(pilotList);
        JScrollPane machineScroll = new JScrollPane(machineList);
        titles.setBounds(10, 10, 200, 20);
        basicPanel.setBounds(215, 10, 230, 220);
        pilotScroll.setBounds(10, 30, 100, 330);
        machineScroll.setBounds(110, 30, 100, 330);
        pilotPanel.setBounds(215, 230, 230, 220);
        machinePanel.setBounds(450, 10, 230, 440);
        itemButton.setBounds(40, 400, 150, 20);

        Container content = getContentPane();
        content.setLayout(null);
        setJMenuBar(menubar);
        content.add(titles);
        content.add(basicPanel);
        content.add(pilotScroll);
        content.add(machineScroll);
        content.add(pilotPanel);
        content.add(machinePanel);
        content.add(itemButton);
    }

    /**
     * Builds a new, independent window and shows it; the arguments are not looked at. The window
     * is built on the event thread while the caller waits.
     */
    public static void main(String[] args) {
        Runnable show = new Runnable() {
            public void run() {
                new Velkor().setVisible(true);
            }
        };
        if (SwingUtilities.isEventDispatchThread()) {
            show.run();
            return;
        }
        try {
            SwingUtilities.invokeAndWait(show);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (InvocationTargetException e) {
            Throwable t = e.getCause();
            if (t instanceof RuntimeException) {
                throw (RuntimeException) t;
            }
            if (t instanceof Error) {
                throw (Error) t;
            }
            throw new RuntimeException(t);
        }
    }

    // ---- forwarders: addresses are area offsets of the current save area ----

    public int readData1(int address) {
        return c.readData(address);
    }

    public int readData2(int address) {
        return c.readData2(address);
    }

    public long readData4(int address) {
        return c.readData4(address);
    }

    public void writeData1(int address, int data) {
        c.writeData(address, data);
    }

    public void writeData2(int address, int data) {
        c.writeData2(address, data);
    }

    public void writeData4(int address, long data) {
        c.writeData4(address, data);
    }

    public int getItemNum(int shu, String name) {
        return itemManager.getItemNum(shu, name);
    }

    public String getItemName(int shu, int data) {
        return itemManager.getItemName(shu, data);
    }

    /** The pilot panel writes back the record it showed and loads the list's selection. */
    public void setPilotData() {
        if (menubar.getFile() != null) {
            pilotPanel.writeData();
            pilotPanel.setData();
        }
    }

    /** The machine panel writes back the record it showed and loads the list's selection. */
    public void setMachineData() {
        if (menubar.getFile() != null) {
            machinePanel.writeData();
            machinePanel.setData();
        }
    }

    /**
     * A number that changes whenever a new image is read and whenever the current save area
     * changes. A panel remembers it when it loads (setData) and writes back (writeData) only
     * while it is unchanged, so it never writes a record into another area or file.
     */
    public int getImageStamp() {
        return imageStamp;
    }

    /** The inventory window tells the main window that it has closed (and written back). */
    public void inventoryClosed(ItemFrame frame) {
        inventories.remove(frame);
    }

    /** Lets every open inventory window write into the area it was opened on, and close. */
    private void closeInventories() {
        for (ItemFrame f : new ArrayList<ItemFrame>(inventories)) {
            f.closeAndWrite();
        }
        inventories.clear();
    }

    // ---- file commands ----

    /**
     * Reads the file and shows its save area 1. A file that cannot be read, or that is too short
     * for the fields of save area 1, is refused with a message; no file is current then, so
     * nothing is written until another file is opened.
     */
    public void open(File file) {
        closeInventories();
        menubar.setSaveData(file);
        boolean read = c.readSaveData(file.getPath());
        imageStamp++;
        c.setRelative(true);
        c.setSa(VKCalculate.SAVE1);
        menubar.setSelectedSave(0);
        if (!read) {
            menubar.setSaveData(null);
            error("ファイルを読み込めませんでした(" + file.getPath() + ")", "読み込みエラー");
            return;
        }
        int need = areaEnd(VKCalculate.SAVE1) + 1;
        if (imageLength() < need) {
            menubar.setSaveData(null);
            error("ファイルが短すぎます(" + imageLength() + "バイト、" + need + "バイト以上が必要です): "
                    + file.getPath(), "読み込みエラー");
            return;
        }
        recent.add(file);
        ChecksumReport.reportOnOpen(file, c.data);
        if (!saveIsExists()) {
            return;
        }
        setAllData();
        if (pilotList.getSelectedIndex() >= 0) {
            pilotPanel.setData();
        }
        if (machineList.getSelectedIndex() >= 0) {
            machinePanel.setData();
        }
    }

    /**
     * Writes the panels back, renews the current area's checksum and writes the whole image to
     * the file. While the current area holds no save the panels hold nothing read from it, so
     * they are not written back. A failed write is reported; the file stays as it was.
     */
    public void save(File file) {
        if (!imageUsable()) {
            return;
        }
        if (c.holdsSave()) {
            pilotPanel.writeData();
            machinePanel.writeData();
            basicPanel.writeData();
        }
        c.writeCheckSum();
        if (!c.writeSaveData(file.getPath())) {
            error("ファイルに書き込めませんでした(" + file.getPath() + ")", "書き込みエラー");
        }
    }

    /**
     * Makes the save area of a menu position current: the checksum of the area being left is
     * renewed first. An area that holds no save, or that lies beyond the end of the file, is
     * refused with a message and the previous area stays current, its item marked again.
     * Afterwards the basic information panel and the lists are filled from the current area,
     * and when the area changed the record panels load their selections from it (after the
     * lists, whose entries they take their names from). The menu bar's setAllData that follows
     * fills the same values once more.
     */
    public void setSaveSlot(int position) {
        if (!imageUsable()) {
            return;
        }
        int old = c.getSa();
        int base = position >= 0 && position < BASES.length ? BASES[position] : old;
        boolean inFile = imageLength() > areaEnd(base);
        // Open inventory windows write into the area they were read from before it is left
        // (and before its checksum is renewed); a refused change leaves them open.
        if (base != old && inFile && holdsSave(base)) {
            closeInventories();
        }
        c.writeCheckSum();
        c.setSa(base);
        boolean ok;
        if (!inFile) {
            error(menubar.save[position].getText() + "はファイルの範囲外です(ファイルが短すぎます)",
                    "alert");
            ok = false;
        } else {
            ok = saveIsExists();
        }
        if (!ok) {
            c.setSa(old);
            int p = getCurrentSaveSlot();
            if (p != -1) {
                menubar.setSelectedSave(p);
            }
        }
        boolean changed = c.getSa() != old;
        if (changed) {
            imageStamp++;
        }
        setAllData();
        if (changed) {
            if (pilotList.getSelectedIndex() >= 0) {
                pilotPanel.setData();
            }
            if (machineList.getSelectedIndex() >= 0) {
                machinePanel.setData();
            }
        }
    }

    /** True when the current area holds a save; else shows "データがありません". */
    public boolean saveIsExists() {
        if (!c.holdsSave()) {
            error("データがありません", "alert");
            return false;
        }
        return true;
    }

    /** Whether the area at base holds a save, without a message and without changing area. */
    private boolean holdsSave(int base) {
        int keep = c.getSa();
        c.setSa(base);
        try {
            return c.holdsSave();
        } finally {
            c.setSa(keep);
        }
    }

    /** The menu position of the current area base (0 to 3), or -1. */
    public int getCurrentSaveSlot() {
        int sa = c.getSa();
        for (int p = 0; p < 4; p++) {
            if (BASES[p] == sa) {
                return p;
            }
        }
        return -1;
    }

    /** Fills the basic information panel and both lists from the current area. */
    public void setAllData() {
        if (!imageUsable()) {
            return;
        }
        basicPanel.setData();
        pilotList.setData();
        machineList.setData();
    }

    /** The strip above the two lists: "PilotList" and "MachineList" on light grey. */
    public JPanel makeListTitlePanel() {
        JPanel p = new JPanel(new GridLayout(1, 2));
        p.setBackground(new Color(192, 192, 192));
        p.add(titleLabel("PilotList"));
        p.add(titleLabel("MachineList"));
        return p;
    }

    private static JLabel titleLabel(String text) {
        JLabel l = new JLabel(text, SwingConstants.CENTER);
        l.setBorder(BorderFactory.createLineBorder(Color.BLACK, 1));
        return l;
    }

    /** The inventory button: each press with a file current opens another inventory window. */
    public void actionPerformed(ActionEvent e) {
        if (menubar.getFile() == null || !"test".equals(e.getActionCommand()) || !imageUsable()) {
            return;
        }
        ItemFrame f = new ItemFrame(this, itemManager);
        inventories.add(f);
        f.setVisible(true);
    }

    // ---- helpers ----

    /** A file is current and its image reaches the end of the current area. */
    private boolean imageUsable() {
        return menubar.getFile() != null && imageLength() > areaEnd(c.getSa());
    }

    private int imageLength() {
        return c.data == null ? 0 : c.data.length;
    }

    /** The highest image index that the screens and the checksum reach in the area at base. */
    private static int areaEnd(int base) {
        return VKCalculate.contentEnd(base);
    }

    private static void error(String text, String title) {
        JOptionPane.showMessageDialog(null, text, title, JOptionPane.ERROR_MESSAGE);
    }
}

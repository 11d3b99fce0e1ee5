package velkor;

import java.awt.Color;
import java.awt.Component;
import java.awt.Container;
import java.awt.Dimension;
import java.awt.Frame;
import java.awt.GridLayout;
import java.awt.Toolkit;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.WindowEvent;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.SwingConstants;
import javax.swing.SwingUtilities;
import velkor.kaizou.CustomJFrame;
import velkor.kaizou.RefusedFileException;
import velkor.save.IoReason;
import velkor.save.SaveArea;
import velkor.save.WriteFailure;

/**
 * The editor's main window: it owns the save image store, the item catalogs, the menu bar and
 * the editing panels, and it is the one route from the panels to the store and the catalogs.
 *
 * <p>Only a usable image ever becomes current: a file that cannot be read, that is no regular
 * file or too large to be a save, or that is too short for the fields of save area 1, is
 * refused, and the file, image, area, panels and edits stay exactly as they were. The image
 * stamp changes with every image read and every change of the current area; the panels and
 * inventory windows write back only while the stamp they loaded under is still current.
 *
 * <p>The edit tracker knows whether a save would write anything the current file does not
 * hold; the title shows the file and marks unsaved edits, and closing, opening, reloading,
 * dropping and choosing another save area ask before such edits would be dropped. The save guard
 * asks before a file changed on disk since it was read is replaced, and keeps the file's first
 * version of the session in the state folder's backups; crash recovery keeps what the user sees.
 */
public class Velkor extends CustomJFrame implements ActionListener, SaveArea {
    private static final long serialVersionUID = 1L;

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
    /** Whether the window holds edits a save would write; panels and inventories report to it. */
    EditTracker edits;
    /** The last files opened, at the end of the File menu. */
    RecentFiles recent;
    /** Undo and redo of the committed edits, menu "編集(E)". */
    UndoHistory history;
    /** Changes on disk and the automatic backup, checked before a file is replaced. */
    final SaveGuard guard = new SaveGuard();

    /** Changes with every image read and every change of the current area. */
    private int imageStamp;
    /** The inventory windows that are open, in the order they were opened. */
    private final List<ItemFrame> inventories = new ArrayList<ItemFrame>();
    /** Every inventory window on this window's image not yet closed, however it was made. */
    private final List<ItemFrame> inventoryWindows = new ArrayList<ItemFrame>();

    public Velkor() {
        super("Velkor");
        JapaneseTexts.install(); // again for windows made without main (the same texts)
        setIconImages(WindowIcons.images());
        setSize(WIDTH, HEIGHT);
        Dimension screen = Toolkit.getDefaultToolkit().getScreenSize();
        setLocation((int) (screen.getWidth() - WIDTH) / 2, (int) (screen.getHeight() - HEIGHT) / 2);

        c = new VKCalculate();
        edits = new EditTracker(new EditTracker.Image() {
            public int[] current() {
                return c.data;
            }

            public EditedImage edited() {
                return editedImage(true);
            }
        });
        edits.addListener(unsaved -> updateTitle());
        menubar = new VKMenuBar(this);
        history = new UndoHistory(this); // before the panels, which name their commit points to it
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
        menubar.add(history.menu, 2);
        setJMenuBar(menubar);
        content.add(titles);
        content.add(basicPanel);
        content.add(pilotScroll);
        content.add(machineScroll);
        content.add(pilotPanel);
        content.add(machinePanel);
        content.add(itemButton);
        Recovery.track(this);
        menubar.bindCtrlKeys(getRootPane());
        recent.placeBefore(menubar.exitSeparator);
        setFocusTraversalPolicy(tabOrder());
    }

    /**
     * Tab follows the window's columns as laid out: the two lists and the inventory button,
     * the basic information and the pilot, then the machine; read-only fields are passed over.
     */
    private TabOrder tabOrder() {
        List<Component> order = new ArrayList<Component>();
        order.add(pilotList);
        order.add(machineList);
        order.add(itemButton);
        order.addAll(Arrays.asList(basicPanel.tf));
        order.add(pilotPanel.name);
        order.addAll(Arrays.asList(pilotPanel.exp));
        order.addAll(Arrays.asList(pilotPanel.skill));
        order.add(machinePanel.name);
        order.add(machinePanel.cl);
        return new TabOrder(order);
    }

    /**
     * Builds a new, independent window and shows it; the window is built on the event thread
     * while the caller waits. Once it shows, a file named as the first argument is opened (a
     * relative name against the working folder) and missing catalogs are reported. Options
     * ({@link CommandLine}) end the process without a window.
     */
    public static void main(final String[] args) {
        final CommandLine line = CommandLine.read(args);
        if (!line.opensWindow()) {
            System.exit(line.status);
        }
        // Before any component is made; here rather than in a class initializer, so the first use
        // of the toolkit is by main (the window's class name is taken from that thread's stack).
        JapaneseTexts.install();
        Runnable show = new Runnable() {
            public void run() {
                final Velkor v = new Velkor();
                v.setVisible(true);
                final File file = line.file != null ? new File(line.file).getAbsoluteFile() : null;
                // Queued, so that main returns while a box is showing.
                SwingUtilities.invokeLater(new Runnable() {
                    public void run() {
                        if (file != null) {
                            v.open(file);
                        }
                        CatalogNotice.showIfNeeded(v.itemManager);
                        CatalogDuplicates.warnIfAny(v.itemManager);
                        Recovery.offer(v);
                    }
                });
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
            history.commit();
            edits.changed();
        }
    }

    /** The machine panel writes back the record it showed and loads the list's selection. */
    public void setMachineData() {
        if (menubar.getFile() != null) {
            machinePanel.writeData();
            machinePanel.setData();
            history.commit();
            edits.changed();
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

    /** A new inventory window tells the main window of it: its edits count as unsaved. */
    void inventoryMade(ItemFrame frame) {
        inventoryWindows.add(frame);
    }

    /** The inventory window tells the main window that it has closed (and written back). */
    public void inventoryClosed(ItemFrame frame) {
        inventories.remove(frame);
        inventoryWindows.remove(frame);
        edits.changed();
        history.commit();
    }

    /**
     * The image as a save would write it now: a copy of the save image into which the open
     * inventory windows (with {@code withInventories}) and then the panels write what they hold,
     * as a save takes them, refused texts left out and noted. Null while no usable file is current.
     */
    EditedImage editedImage(boolean withInventories) {
        if (!imageUsable()) {
            return null;
        }
        VKCalculate copy = copyOfImage();
        boolean refused = false;
        if (withInventories) {
            for (ItemFrame f : inventoryWindows) {
                refused |= f.writeInto(copy);
            }
        }
        if (c.holdsSave()) {
            refused |= pilotPanel.writeInto(copy, false);
            refused |= machinePanel.writeInto(copy, false);
            refused |= basicPanel.writeInto(copy, false);
        }
        return new EditedImage(copy.data, refused);
    }

    /** Whether an open inventory window holds edits that closing it would write. */
    boolean inventoriesHoldEdits() {
        for (ItemFrame f : inventories) {
            VKCalculate copy = copyOfImage();
            if (f.writeInto(copy) || !Arrays.equals(copy.data, c.data)) {
                return true;
            }
        }
        return false;
    }

    /** A store of its own over a copy of the image, with the current area current. */
    private VKCalculate copyOfImage() {
        VKCalculate copy = new VKCalculate();
        copy.data = c.data.clone();
        copy.setRelative(true);
        copy.setSa(c.getSa());
        return copy;
    }

    /** Takes the edits of every open inventory window into the image; the windows stay open. */
    private void takeInventories() {
        for (ItemFrame f : new ArrayList<ItemFrame>(inventories)) {
            f.writeItemData();
        }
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
     * Reads the file and shows its save area 1. Unsaved edits are asked about first. A file that
     * cannot be read, that is no regular file or larger than a save can be, or that is too short
     * for the fields of save area 1, is refused with a message, and everything stays as it was:
     * the current file, the image, the area, the panels and every edit. When area 1 of an
     * accepted file holds no save, the panels are emptied rather than left showing another
     * file's values.
     */
    public void open(File file) {
        if (!mayDropEdits()) {
            return;
        }
        read(file);
    }

    /** Reads the file as {@link #open} does, without asking about unsaved edits. */
    private void read(File file) {
        int[] bytes;
        try {
            bytes = c.readFile(file.getPath());
        } catch (RefusedFileException e) {
            error("ファイルを開けません(" + file.getPath() + "): " + e.getMessage(), "読み込みエラー");
            return;
        } catch (IOException | RuntimeException e) {
            System.out.println("読み込みエラー");
            error("ファイルを読み込めませんでした(" + file.getPath() + ")" + IoReason.suffix(e), "読み込みエラー");
            return;
        }
        int need = VKCalculate.contentEnd(VKCalculate.SAVE1) + 1;
        if (bytes.length < need) {
            error("ファイルが短すぎます(" + bytes.length + "バイト、" + need + "バイト以上が必要です): "
                    + file.getPath(), "読み込みエラー");
            return;
        }
        accept(file, bytes);
        ChecksumReport.reportOnOpen(file, c.data);
        showArea();
    }

    /** Makes an accepted file's bytes the image, with save area 1 current. */
    private void accept(File file, int[] bytes) {
        // Accepted: from here on the new file replaces the old one.
        closeInventories();
        c.setImage(bytes);
        imageStamp++;
        c.setRelative(true);
        c.setSa(VKCalculate.SAVE1);
        menubar.setSelectedSave(0);
        menubar.setSaveData(file);
        edits.markSaved();
        updateTitle();
        guard.known(file, bytes);
        recent.add(file);
    }

    /** Fills the panels from the current area of a new image and starts a new history. */
    private void showArea() {
        if (!saveIsExists()) {
            clearPanels();
            history.reset();
            edits.changed();
            return;
        }
        setAllData();
        showRecords();
        history.reset();
        edits.changed();
    }

    /**
     * Takes the edits of open inventory windows and the panels into the image, renews the
     * current area's checksum and writes the whole image to the file. While the current area
     * holds no save the panels hold nothing read from it, so they are not written back. A file
     * marked read-only is written only when the user says so. A failed write is reported with
     * the reason the system gave; the file stays as it was.
     *
     * @return true when the file was written
     */
    public boolean save(File file) {
        if (!imageUsable() || !ReadOnlySave.mayOverwrite(file)) {
            return false;
        }
        boolean overwrite = file.getAbsoluteFile().equals(menubar.getFile().getAbsoluteFile());
        if (overwrite) {
            SaveGuard.Choice choice = guard.checkDisk(file, true);
            if (choice == SaveGuard.Choice.RELOAD) {
                read(menubar.getFile());
            }
            if (choice != SaveGuard.Choice.GO_ON) {
                return false;
            }
        }
        if (!guard.backupBeforeFirstReplace(file)) {
            return false;
        }
        takeInventories();
        if (c.holdsSave()) {
            pilotPanel.writeData();
            machinePanel.writeData();
            basicPanel.writeData();
        }
        history.commit();
        c.writeCheckSum();
        boolean ok = c.writeSaveData(file.getPath());
        history.rebase();
        if (!ok) {
            error(WriteFailure.forWindow(file.getPath(), c.lastWriteFailure), "書き込みエラー");
        } else if (overwrite) {
            edits.markSaved();
            guard.known(file, c.data);
        }
        edits.changed();
        return ok;
    }

    /**
     * True when nothing unsaved would be lost: there are no unsaved edits, or the user chose to
     * save them (and the save succeeded) or to discard them. False when the user cancelled.
     */
    boolean mayDropEdits() {
        File current = menubar.getFile();
        if (current == null || !edits.hasUnsavedEdits()) {
            return true;
        }
        switch (UnsavedEditsPrompt.ask(current)) {
            case UnsavedEditsPrompt.SAVE:
                return save(current);
            case UnsavedEditsPrompt.DISCARD:
                return true;
            default:
                return false;
        }
    }

    /**
     * Closing the window ends the process, and with it every other editor window of the process:
     * once the unsaved edits of each (this one first) were saved or given up. Cancel keeps them all.
     */
    @Override
    public void windowClosing(WindowEvent e) {
        if (!mayDropEdits()) {
            return;
        }
        for (Frame f : Frame.getFrames()) {
            if (f != this && f instanceof Velkor && f.isDisplayable() && !((Velkor) f).mayDropEdits()) {
                return;
            }
        }
        Recovery.settled();
        System.exit(0);
    }

    /** "Velkor - name.sav", with " *" while there are unsaved edits; "Velkor" without a file. */
    void updateTitle() {
        File f = menubar == null ? null : menubar.getFile();
        setTitle(f == null ? "Velkor"
                : "Velkor - " + f.getName() + (edits.hasUnsavedEdits() ? " *" : ""));
    }

    // ---- undo history ----

    /** Before an undo or redo: open inventory windows write their tables and close. */
    void takeEditsForHistory() {
        closeInventories();
    }

    /**
     * Before a backup of the current file: true when the file on disk is what was read or last
     * written, or the user wants the copy anyway; a reload reads it again instead.
     */
    boolean mayBackUp(File file) {
        SaveGuard.Choice choice = guard.checkDisk(file, false);
        if (choice == SaveGuard.Choice.RELOAD) {
            read(file);
        }
        return choice == SaveGuard.Choice.GO_ON;
    }

    /**
     * Shows a recovered image for its original file and area, marked unsaved; the file itself
     * is only read. False when the image cannot be shown (too short for its area).
     */
    boolean restore(File original, int area, int[] image) {
        int pos = -1;
        for (int p = 0; p < 4; p++) {
            if (BASES[p] == area) {
                pos = p;
            }
        }
        if (pos < 0 || image.length < VKCalculate.contentEnd(area) + 1) {
            return false;
        }
        int[] onDisk;
        try {
            onDisk = c.readFile(original.getPath());
        } catch (IOException | RuntimeException unreadable) {
            onDisk = null;
        }
        accept(original.getAbsoluteFile(), onDisk != null ? onDisk : image);
        if (onDisk == null) {
            edits.markUnknown();
        }
        c.setSa(area);
        imageStamp++;
        menubar.setSelectedSave(pos);
        c.setImage(image);
        showArea();
        return true;
    }

    /** Puts an image from the history in place and fills the panels from it. */
    void showImage(int[] image) {
        c.setImage(image);
        if (c.holdsSave()) {
            setAllData();
            loadRecordPanels();
        } else {
            clearPanels();
        }
        edits.changed();
        updateTitle();
    }

    /** The record panels load their lists' selections, where there is one; nothing is written. */
    private void loadRecordPanels() {
        loadRecordPanels(true, true);
    }

    private void loadRecordPanels(boolean pilot, boolean machine) {
        if (pilot && pilotList.getSelectedIndex() >= 0) {
            pilotPanel.setData();
        }
        if (machine && machineList.getSelectedIndex() >= 0) {
            machinePanel.setData();
        }
    }

    /**
     * After a file was opened or another area chosen: a list without a selection selects its
     * first entry where that is a pilot or machine, which loads it into its panel (nothing of
     * the image before is written, its stamp is gone); the others load their selections, and a
     * panel whose selection now reads "なし" shows nothing rather than a record that is none.
     */
    private void showRecords() {
        if (!selectFirst(pilotList)) {
            if (selectsNone(pilotList)) {
                pilotPanel.clear();
            } else {
                loadRecordPanels(true, false);
            }
        }
        if (!selectFirst(machineList)) {
            if (selectsNone(machineList)) {
                machinePanel.clear();
            } else {
                loadRecordPanels(false, true);
            }
        }
    }

    private static boolean selectsNone(JList<String> list) {
        int i = list.getSelectedIndex();
        return i >= 0 && PilotList.NONE.equals(list.getModel().getElementAt(i));
    }

    /** Selects entry 0 of a list that has no selection, unless it reads "なし"; true if it did. */
    private static boolean selectFirst(JList<String> list) {
        if (list.getSelectedIndex() >= 0 || PilotList.NONE.equals(list.getModel().getElementAt(0))) {
            return false;
        }
        list.setSelectedIndex(0);
        return true;
    }

    /** Every panel and list shows nothing and writes nothing until it is filled again. */
    private void clearPanels() {
        basicPanel.clear();
        pilotList.clear();
        machineList.clear();
        pilotPanel.clear();
        machinePanel.clear();
    }

    /**
     * Makes the save area of a menu position current: the checksum of the area being left is
     * renewed first. An area that holds no save, or that lies beyond the end of the file, is
     * refused with a message and the previous area stays current, its item marked again.
     * Afterwards the basic information panel and the lists are filled from the current area,
     * and when the area changed the record panels load their selections from it (after the
     * lists, whose entries they take their names from). The menu bar's setAllData that follows
     * fills the same values once more. Unsaved edits are asked about first (see mayLeaveArea).
     *
     * @return false when the user cancelled at that question: nothing changed, not even a field
     */
    public boolean setSaveSlot(int position) {
        if (!imageUsable()) {
            return true;
        }
        int old = c.getSa();
        int base = position >= 0 && position < BASES.length ? BASES[position] : old;
        boolean inFile = c.reaches(base);
        if (base != old && inFile && holdsSave(base) && !mayLeaveArea()) {
            menubar.setSelectedSave(getCurrentSaveSlot());
            return false;
        }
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
            showRecords();
            history.reset();
        }
        edits.changed();
        return true;
    }

    /**
     * Before another save area becomes current, unsaved edits are asked about as Open asks:
     * saved, given up (the image goes back to what the file holds) or kept, cancelling the change.
     */
    private boolean mayLeaveArea() {
        File current = menubar.getFile();
        if (!edits.hasUnsavedEdits()) {
            return true;
        }
        switch (UnsavedEditsPrompt.ask(current)) {
            case UnsavedEditsPrompt.SAVE:
                return save(current);
            case UnsavedEditsPrompt.DISCARD:
                closeInventories();
                int[] saved = edits.savedImage();
                if (saved != null && saved.length > 0) {
                    c.setImage(saved);
                }
                imageStamp++;
                return true;
            default:
                return false;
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

    /**
     * The inventory button opens the area's inventory window; while it is open a press brings it
     * to the front (two windows on one area would write each other's counts back).
     */
    public void actionPerformed(ActionEvent e) {
        if (menubar.getFile() == null || !"test".equals(e.getActionCommand()) || !imageUsable()) {
            return;
        }
        if (!inventories.isEmpty()) {
            ItemFrame open = inventories.get(0);
            open.setState(Frame.NORMAL);
            open.toFront();
            open.requestFocus();
            return;
        }
        ItemFrame f = new ItemFrame(this, itemManager);
        inventories.add(f);
        history.watch(f);
        f.setVisible(true);
    }

    // ---- helpers ----

    /** A file is current and its image reaches the end of the current area. */
    boolean imageUsable() {
        return menubar.getFile() != null && c.reaches(c.getSa());
    }

    private static void error(String text, String title) {
        JOptionPane.showMessageDialog(null, text, title, JOptionPane.ERROR_MESSAGE);
    }
}

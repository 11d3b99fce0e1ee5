package velkor;

import java.awt.event.ActionEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.io.File;
import java.io.IOException;
import javax.swing.ButtonGroup;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JRadioButtonMenuItem;
import javax.swing.KeyStroke;
import velkor.kaizou.Calculate;
import velkor.kaizou.IOMenuBar;
import velkor.save.IoReason;

/**
 * The editor's menu bar: the File menu's hooks lead to the main window, and the save-area menu
 * chooses which save area the window shows. The suspend area's item stays disabled.
 */
public class VKMenuBar extends IOMenuBar {
    private static final long serialVersionUID = 1L;

    static final int AREAS = 5;
    static final String BACKUP_TITLE = "バックアップ作成(B)";

    Velkor main;
    /** The save-area items, in menu order (positions 0 to 4). */
    public JRadioButtonMenuItem[] save;
    /** Menu "ツール(T)", after the save-area menu: the checksum report of the current file. */
    JMenu toolMenu;
    JMenuItem checksums;

    public VKMenuBar(Velkor main) {
        this.main = main;
        makeSaveMenu();
        setSelectedSave(0);
        save[AREAS - 1].setEnabled(false);
        toolMenu = new JMenu("ツール(T)");
        toolMenu.setMnemonic(KeyEvent.VK_T);
        checksums = new JMenuItem("チェックサム確認(K)");
        checksums.setMnemonic(KeyEvent.VK_K);
        checksums.addActionListener(this);
        toolMenu.add(checksums);
        add(toolMenu);
    }

    /** Builds "セーブ設定(P)", one exclusive radio item per save area, and adds it. */
    public void makeSaveMenu() {
        JMenu menu = new JMenu("セーブ設定(P)");
        menu.setMnemonic(KeyEvent.VK_P);
        ButtonGroup group = new ButtonGroup();
        save = new JRadioButtonMenuItem[AREAS];
        for (int p = 0; p < AREAS; p++) {
            String label = p == AREAS - 1 ? "中断データ" : "セーブ" + (p + 1);
            int key = KeyEvent.VK_1 + p;
            save[p] = new JRadioButtonMenuItem(label);
            save[p].setMnemonic(key);
            save[p].setAccelerator(KeyStroke.getKeyStroke(key, InputEvent.ALT_DOWN_MASK));
            save[p].addActionListener(this);
            group.add(save[p]);
            menu.add(save[p]);
        }
        add(menu);
    }

    public void actionPerformed(ActionEvent e) {
        super.actionPerformed(e);
        if (getFile() == null) {
            return;
        }
        if (e.getSource() == checksums) {
            ChecksumReport.reportFile(getFile());
        }
        for (int p = 0; p < save.length; p++) {
            if (e.getSource() == save[p]) {
                if (main.setSaveSlot(p)) {
                    main.setAllData();
                }
            }
        }
    }

    /** Marks the item at a position (0 to 4); other positions change nothing. */
    public void setSelectedSave(int position) {
        if (position >= 0 && position < save.length) {
            save[position].setSelected(true);
        }
    }

    public void open(File file) {
        main.open(file);
    }

    public void save(File file) {
        main.save(file);
    }

    public void setSaveData(File file) {
        super.setSaveData(file);
        if (main != null) {
            main.updateTitle();
        }
    }

    /**
     * Copies the file on disk, byte for byte, to the first free numbered name beside it
     * (save.bin gives save#001.bin, then save#002.bin, ...; #1000 is overwritten once all lower
     * ones exist). Unsaved edits are not in the copy. The copy is made whole under a temporary
     * name and then renamed, so a failure leaves no numbered file; the box and the console line
     * name the file actually written.
     */
    public void backup(File file) {
        if (!main.mayBackUp(file)) {
            return;
        }
        String in = file.getPath();
        String out;
        try {
            out = Calculate.backupTo(in, in);
        } catch (IOException | RuntimeException ex) {
            ex.printStackTrace();
            JOptionPane.showMessageDialog(null, "バックアップを作成できませんでした(" + in + ")" + IoReason.suffix(ex),
                    BACKUP_TITLE, JOptionPane.ERROR_MESSAGE);
            return;
        }
        System.out.println("バックアップ作成: " + out);
        JOptionPane.showMessageDialog(null, "バックアップを作成しました: " + out, BACKUP_TITLE,
                JOptionPane.INFORMATION_MESSAGE);
    }
}

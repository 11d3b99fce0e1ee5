package velkor;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.FlowLayout;
import java.awt.GridLayout;
import java.awt.Rectangle;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.util.ArrayList;
import java.util.List;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JTabbedPane;
import velkor.kaizou.Items;
import velkor.save.SaveArea;

/**
 * The inventory window: one table per catalog, filled from the save area current when it
 * opened and written back into that area when it closes. Nothing reaches the save image
 * while it is open.
 */
public class ItemFrame extends JFrame implements ActionListener {
    private static final long serialVersionUID = 1L;

    static final String[] TITLES = ItemManager.TAB_TITLES;
    /** The catalog index (ItemManager.getItems) of each tab; 8 is the right-arm catalog. */
    static final int[] CATALOGS = ItemManager.TAB_CATALOGS;

    Velkor main;
    ItemManager itemManager;
    CustomTable[] table = new CustomTable[9];
    Items[] items = new Items[9];
    JCheckBox clean;
    /** Names the catalogs that failed or are empty; null when every catalog has entries. */
    JLabel catalogWarning;

    /** The main window's image stamp when the tables were filled. */
    private final int stamp;
    /** The tabs, one per table in table order. */
    private final JTabbedPane tabs;
    /** Set once the window has closed; it writes back at most once. */
    private boolean closed;

    public ItemFrame(Velkor main, ItemManager itemManager) {
        super("所持品一覧");
        setIconImages(WindowIcons.images());
        this.main = main;
        this.itemManager = itemManager;
        setSize(293, 500);
        setDefaultCloseOperation(DO_NOTHING_ON_CLOSE);
        placeBeside(main);

        itemManager.setKosu();
        stamp = main.getImageStamp();

        tabs = new JTabbedPane();
        List<String> unusable = new ArrayList<String>();
        for (int t = 0; t < table.length; t++) {
            Items catalog = itemManager.getItems(CATALOGS[t]);
            items[t] = catalog != null ? catalog : new Items();
            table[t] = new CustomTable(items[t], main);
            table[t].setAllData();
            tabs.addTab(TITLES[t], new JScrollPane(table[t]));
            main.edits.watch(table[t].dtm);
            String file = itemManager.getFileName(CATALOGS[t]);
            if (!itemManager.isUsable(CATALOGS[t]) && !unusable.contains(file)) {
                unusable.add(file);
            }
        }
        getContentPane().add(tabs, BorderLayout.CENTER);

        clean = new JCheckBox("clean");
        main.edits.watch(clean);
        if (!unusable.isEmpty()) {
            // "clean" would zero the counts of every item such a catalog does not list.
            clean.setEnabled(false);
            catalogWarning = new JLabel("<html>" + String.join(", ", unusable)
                    + " がないか空です。clean は使えません。</html>");
            catalogWarning.setForeground(Color.RED.darker());
            getContentPane().add(catalogWarning, BorderLayout.NORTH);
        }
        JPanel cleanRow = new JPanel(new FlowLayout(FlowLayout.LEFT));
        cleanRow.add(clean);
        JButton allCheck = new JButton("全てチェック");
        allCheck.setActionCommand("allCheck");
        allCheck.addActionListener(this);
        JButton all99 = new JButton("一括個数指定");
        all99.setActionCommand("all99");
        all99.addActionListener(this);
        JPanel buttons = new JPanel(new GridLayout(1, 2));
        buttons.add(allCheck);
        buttons.add(all99);
        JPanel bottom = new JPanel(new GridLayout(2, 1));
        bottom.add(cleanRow);
        bottom.add(buttons);
        getContentPane().add(bottom, BorderLayout.SOUTH);

        addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                if (finishEditing()) {
                    close();
                }
            }
        });
        main.inventoryMade(this);
    }

    /** Beside the main window where the screen has room, else over its middle. */
    private void placeBeside(JFrame owner) {
        Rectangle m = owner.getBounds();
        Rectangle screen = owner.getGraphicsConfiguration().getBounds();
        int y = Math.max(screen.y, Math.min(m.y, screen.y + screen.height - getHeight()));
        if (m.x + m.width + getWidth() <= screen.x + screen.width) {
            setLocation(m.x + m.width, y);
        } else if (m.x - getWidth() >= screen.x) {
            setLocation(m.x - getWidth(), y);
        } else {
            setLocationRelativeTo(owner);
        }
    }

    /**
     * Writes into {@code to} what closing the window now would write, counts still being typed
     * included; the image itself is not touched. True when such a count would be refused.
     */
    boolean writeInto(SaveArea to) {
        if (closed || main.getImageStamp() != stamp) {
            return false;
        }
        boolean all = cleans();
        if (all) {
            for (int a = CustomTable.REGION_START; a <= CustomTable.REGION_END; a++) {
                to.writeData1(a, 0);
            }
        }
        boolean refused = false;
        for (CustomTable t : table) {
            for (int[] w : t.pendingWrites(all, true)) {
                if (w == null) {
                    refused = true;
                } else {
                    to.writeData1(w[0], w[1]);
                }
            }
        }
        return refused;
    }

    /** "clean" is ticked and allowed (every catalog of the window was loaded and has entries). */
    private boolean cleans() {
        return clean.isSelected() && clean.isEnabled();
    }

    /**
     * Writes all nine tables back: the whole inventory region cleared first when "clean" is
     * ticked, then the tables in tab order. Only while the save area and image the tables were
     * read from are still current; otherwise the edits are dropped, so that one area's or
     * file's counts never reach another.
     */
    public void writeItemData() {
        commitEdits(true);
        if (main.getImageStamp() != stamp) {
            System.err.println("inventory window: another file or save area became current;"
                    + " its edits were not written");
            return;
        }
        boolean all = cleans();
        if (all) {
            table[0].clean();
        }
        for (CustomTable t : table) {
            t.writeData(all);
        }
    }

    public void actionPerformed(ActionEvent e) {
        if (closed) {
            return;
        }
        String command = e.getActionCommand();
        if ("all99".equals(command)) {
            commitEdits(false);
            String answer = JOptionPane.showInputDialog(null, "個数を指定してください(0～99)", "99");
            if (answer == null || closed) {
                return;
            }
            int num;
            try {
                num = Integer.parseInt(answer);
            } catch (NumberFormatException ex) {
                return;
            }
            if (num > 99 || num < 0) {
                return;
            }
            for (CustomTable t : table) {
                t.setItemNums(num);
            }
        } else if ("allCheck".equals(command)) {
            commitEdits(false);
            for (CustomTable t : table) {
                t.checkAll();
            }
        }
    }

    /**
     * Called by the main window before it reads another image or changes the save area:
     * writes this window's tables into the area and image they were read from, then closes.
     */
    public void closeAndWrite() {
        close();
    }

    /** Writes back once, closes the window and tells the main window. */
    private void close() {
        if (closed) {
            return;
        }
        closed = true;
        try {
            writeItemData();
        } finally {
            dispose();
            main.inventoryClosed(this);
        }
    }

    /**
     * Ends a count still being typed as the user closes the window: a refused count is named in
     * its box and keeps the window open on it, so it can be corrected. True when none is left.
     */
    private boolean finishEditing() {
        for (int t = 0; t < table.length; t++) {
            if (table[t].isEditing() && !table[t].getCellEditor().stopCellEditing()) {
                tabs.setSelectedIndex(t);
                return false;
            }
        }
        return true;
    }

    private void commitEdits(boolean keepRefused) {
        for (CustomTable t : table) {
            t.commitEdit(keepRefused);
        }
    }
}

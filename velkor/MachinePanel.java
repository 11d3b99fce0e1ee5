package velkor;

import java.awt.event.MouseEvent;
import java.awt.event.MouseListener;
import java.util.Arrays;
import javax.swing.BorderFactory;
import javax.swing.JComboBox;
import javax.swing.JPanel;
import javax.swing.JTextField;
import velkor.save.Refusal;
import velkor.save.SaveArea;
import velkor.save.SaveLayout;
import velkor.save.SaveNames;

/**
 * Name, colour, equipment and items of the selected machine. Name and colour are editable;
 * equipment and items are shown by catalog name. The panel writes only while the image and
 * area it was loaded from are still current.
 */
public class MachinePanel extends JPanel implements MouseListener {
    private static final long serialVersionUID = 1L;

    Velkor main;
    MachineList list;
    JTextField name;
    JComboBox<String> cl;
    JTextField[] soubiTf = new JTextField[SaveLayout.EQUIPMENT_SLOTS];
    JTextField[] itemTf = new JTextField[SaveLayout.ITEM_SLOTS];
    private int start;
    private String name_old;
    /** Colour labels by code. */
    String[] colors = SaveLayout.COLORS.clone();
    /** The window's image stamp when the shown record was loaded; writes need it unchanged. */
    private int loadedStamp;
    private boolean loaded = false;

    public MachinePanel(Velkor main, MachineList list) {
        this.main = main;
        this.list = list;
        setLayout(null);
        setBorder(BorderFactory.createTitledBorder("MachineStatus"));

        String[] sorted = colors.clone();
        Arrays.sort(sorted);
        cl = new LabelComboBox<String>(sorted);
        cl.setSelectedIndex(0);
        name = new JTextField();
        JPanel nameBlock = FieldGrid.of(new String[] {"Name", "Color"}, name, cl);
        nameBlock.setBounds(20, 15, 200, 40);

        for (int s = 0; s < SaveLayout.EQUIPMENT_SLOTS; s++) {
            soubiTf[s] = readOnlyField();
        }
        JPanel soubiBlock = FieldGrid.of(SaveLayout.SLOT_LABELS, soubiTf);
        soubiBlock.setBounds(20, 55, 200, 220);

        for (int k = 0; k < SaveLayout.ITEM_SLOTS; k++) {
            itemTf[k] = readOnlyField();
        }
        JPanel itemBlock = FieldGrid.of(FieldGrid.numbered("Item ", SaveLayout.ITEM_SLOTS), itemTf);
        itemBlock.setBounds(20, 275, 200, 160);

        add(nameBlock);
        add(soubiBlock);
        add(itemBlock);
        main.edits.watch(name);
        main.edits.watch(cl);
        main.history.watch(name);
        main.history.watch(cl);
    }

    private JTextField readOnlyField() {
        JTextField f = new JTextField();
        f.setEditable(false);
        f.addMouseListener(this);
        return f;
    }

    /** Loads the machine selected in the list. */
    public void setData() {
        int index = list.getSelectedIndex();
        if (index < 0) {
            return;
        }
        start = SaveLayout.machineRecord(index);
        name_old = list.getMachineName(index);
        loadedStamp = main.getImageStamp();
        loaded = true;
        name.setText(name_old);
        // The reference is the text as the field shows it (a control byte may show as a blank),
        // so that a name left alone is never written.
        name_old = name.getText();
        int code = main.readData1(start + SaveLayout.COLOR);
        if (code < colors.length) {
            cl.setSelectedItem(colors[code]);
        } else {
            // No label for this code: the box shows none, and the stored code is kept unless
            // the user picks a colour.
            cl.setSelectedIndex(-1);
        }
        for (int k = 0; k < SaveLayout.ITEM_SLOTS; k++) {
            int v = main.readData2(start + SaveLayout.ITEMS + 2 * k);
            show(itemTf[k], main.getItemName(ItemManager.ITEM, v));
        }
        for (int s = 0; s < SaveLayout.EQUIPMENT_SLOTS; s++) {
            int v = main.readData2(start + SaveLayout.EQUIPMENT + 2 * s);
            show(soubiTf[s], main.getItemName(ItemManager.t[s], v + SaveLayout.SLOT_ADJUST[s]));
        }
    }

    /** Empties the fields: they show nothing of the current image and write nothing. */
    public void clear() {
        loaded = false;
        name_old = null;
        name.setText("");
        cl.setSelectedIndex(-1);
        for (JTextField f : soubiTf) {
            f.setText("");
        }
        for (JTextField f : itemTf) {
            f.setText("");
        }
    }

    /** Shows a name in a read-only field from its beginning, however long it is. */
    private static void show(JTextField f, String text) {
        f.setText(text);
        f.setCaretPosition(0);
    }

    /** Writes the shown machine's name (when changed) and colour back into the image. */
    public void writeData() {
        writeInto(main, true);
    }

    /**
     * Writes the shown machine into {@code to}: with {@code report}, as the window saves (a
     * refused name is reported, the list shows a new one); without, quietly, to learn what a
     * write-back would store. True when the name was refused.
     */
    boolean writeInto(SaveArea to, boolean report) {
        if (!loaded || loadedStamp != main.getImageStamp()) {
            return false;
        }
        if (name.getText().isEmpty()) {
            return false;
        }
        boolean refused = false;
        if (!name.getText().equals(name_old) && name_old != null && !name_old.isEmpty()) {
            if (report) {
                refused = SaveNames.encode(name.getText(), SaveLayout.MACHINE_NAME_WRITE_MAX) == null;
                writeName();
            } else {
                try {
                    SaveNames.write(to, SaveLayout.machineName(list.getOldIndex()),
                            name.getText(), SaveLayout.MACHINE_NAME_WRITE_MAX);
                } catch (Refusal quiet) {
                    refused = true; // left out, as the reported write-back leaves it out
                }
            }
        }
        Object chosen = cl.getSelectedItem();
        if (chosen != null) {
            to.writeData1(start + SaveLayout.COLOR, Arrays.asList(colors).indexOf(chosen));
        }
        return refused;
    }

    /** Checks the name and writes it with its terminator into the shown machine's entry. */
    public void writeName() {
        String n = name.getText();
        int k = list.getOldIndex();
        try {
            SaveNames.write(main, SaveLayout.machineName(k), n, SaveLayout.MACHINE_NAME_WRITE_MAX);
            list.setCharacterNameAt(k, n);
            name_old = n; // what the image holds now is the reference
        } catch (Refusal r) {
            RefusalBox.show(r);
        }
    }

    /** A click on an equipment or item field prints its slot index. */
    public void mouseClicked(MouseEvent e) {
        Object src = e.getSource();
        for (int s = 0; s < soubiTf.length; s++) {
            if (src == soubiTf[s]) {
                System.out.println(s);
                return;
            }
        }
        for (int k = 0; k < itemTf.length; k++) {
            if (src == itemTf[k]) {
                System.out.println(k);
                return;
            }
        }
    }

    public void mouseEntered(MouseEvent e) {}
    public void mouseExited(MouseEvent e) {}
    public void mousePressed(MouseEvent e) {}
    public void mouseReleased(MouseEvent e) {}
}

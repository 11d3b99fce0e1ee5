package velkor;

import javax.swing.DefaultListModel;
import javax.swing.JList;
import javax.swing.event.ListSelectionEvent;
import javax.swing.event.ListSelectionListener;

/**
 * The machines of the current save area, up to 18, by name. Selecting a machine makes the
 * panel write back the one it shows and load the new one; entries that read "なし" cannot be
 * selected.
 */
public class MachineList extends JList<String> implements ListSelectionListener {
    private static final long serialVersionUID = 1L;

    static final int RECORDS = 2264;
    static final int RECORD_SIZE = 52;
    /** Record offsets: the colour code, the eight 16-bit item slots, the eleven equipment slots. */
    static final int COLOR = 6;
    static final int ITEMS = 10;
    static final int EQUIPMENT = 28;
    static final int NAMES = 1975;
    static final int NAME_SIZE = 16;
    static final int NAME_MAX = 10;

    Velkor main;
    DefaultListModel<String> dlm = new DefaultListModel<String>();
    private int t_index = 0;

    public MachineList(Velkor main) {
        this.main = main;
        for (int i = 0; i < 18; i++) {
            dlm.addElement(PilotList.NONE);
        }
        setModel(dlm);
        addListSelectionListener(this);
    }

    /** Relabels the 18 entries from the current save area; the selection stays. */
    public void setData() {
        int n = getNinzu();
        for (int i = 0; i < 18; i++) {
            dlm.set(i, i < n ? getMachineName(i) : PilotList.NONE);
        }
    }

    /** Every entry reads "なし" again: the list shows nothing of the current image. */
    public void clear() {
        for (int i = 0; i < 18; i++) {
            dlm.set(i, PilotList.NONE);
        }
    }

    /** The number of machines: records up to the first whose presence byte is 0 or 255. */
    public int getNinzu() {
        return Rosters.machineCount(main);
    }

    /** The name in entry index: up to 10 bytes or the byte 0x40; a first byte 0xFF is none. */
    public String getMachineName(int index) {
        return Rosters.machineName(main, index);
    }

    /**
     * Acts once per finished change (not while a mouse press or drag is still adjusting it),
     * so a click loads the machine once.
     */
    public void valueChanged(ListSelectionEvent e) {
        if (e.getValueIsAdjusting()) {
            return;
        }
        int index = getSelectedIndex();
        if (index < 0 || PilotList.NONE.equals(dlm.get(index))) {
            // Back to the machine the panel shows; this raises a new event handled the same way.
            setSelectedIndex(t_index);
            return;
        }
        main.setMachineData();
        t_index = index;
    }

    /** The machine whose record the panel shows (the selection before the change handled). */
    public int getOldIndex() {
        return t_index;
    }

    public void setCharacterNameAt(int index, String s) {
        dlm.set(index, s);
    }
}

package velkor;

import javax.swing.DefaultListModel;
import javax.swing.JList;
import javax.swing.event.ListSelectionEvent;
import javax.swing.event.ListSelectionListener;
import velkor.save.Rosters;
import velkor.save.SaveLayout;

/**
 * The machines of the current save area, up to 18, by name. Selecting a machine makes the
 * panel write back the one it shows and load the new one; entries that read "なし" cannot be
 * selected.
 */
public class MachineList extends JList<String> implements ListSelectionListener {
    private static final long serialVersionUID = 1L;

    Velkor main;
    DefaultListModel<String> dlm = new DefaultListModel<String>();
    private int t_index = 0;

    public MachineList(Velkor main) {
        this.main = main;
        for (int i = 0; i < SaveLayout.MACHINES; i++) {
            dlm.addElement(PilotList.NONE);
        }
        setModel(dlm);
        addListSelectionListener(this);
    }

    /** Relabels the 18 entries from the current save area; the selection stays. */
    public void setData() {
        int n = getNinzu();
        for (int i = 0; i < SaveLayout.MACHINES; i++) {
            dlm.set(i, i < n ? getMachineName(i) : PilotList.NONE);
        }
    }

    /** Every entry reads "なし" again: the list shows nothing of the current image. */
    public void clear() {
        for (int i = 0; i < SaveLayout.MACHINES; i++) {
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

package velkor;

import javax.swing.DefaultListModel;
import javax.swing.JList;
import javax.swing.event.ListSelectionEvent;
import javax.swing.event.ListSelectionListener;
import velkor.save.Rosters;
import velkor.save.SaveLayout;

/**
 * The 18 pilot positions of the current save area. Entry 0 is the main character, whose name
 * is stored apart from the records; the others show a fixed display name and whether the
 * pilot is away. Selecting a pilot makes the panel write back the one it shows and load the
 * new one; entries that read "なし" cannot be selected.
 */
public class PilotList extends JList<String> implements ListSelectionListener {
    private static final long serialVersionUID = 1L;

    static final String NONE = Rosters.NONE;

    Velkor main;
    /** Display names per position; 0 is never shown, 13 and 16 are shown by number. */
    String[] pilotName = {
        "Lead", "Aster", "Birch", "Cedar", "Dahlia", "Elm", "Fern", "Garnet", "Hazel",
        "Iris", "Jade", "Laurel", "Maple", "", "Opal", "Quartz", "", "Rowan"
    };
    DefaultListModel<String> dlm = new DefaultListModel<String>();
    int t_index = 0;
    /** Per position: -1 empty, 0 away, 1 present. */
    int[] status = new int[SaveLayout.PILOTS];

    public PilotList(Velkor main) {
        this.main = main;
        for (int i = 0; i < SaveLayout.PILOTS; i++) {
            dlm.addElement(NONE);
        }
        setModel(dlm);
        addListSelectionListener(this);
    }

    /** Rebuilds the 18 entries from the current save area; the selection stays. */
    public void setData() {
        dlm.set(0, getMainCharacterName());
        setStatus();
        for (int i = 1; i < SaveLayout.PILOTS; i++) {
            String display = pilotName[i].isEmpty() ? (i + 1) + "人目" : pilotName[i];
            if (status[i] == Rosters.EMPTY) {
                dlm.set(i, NONE);
            } else if (status[i] == Rosters.AWAY) {
                dlm.set(i, display + "(不在)");
            } else {
                dlm.set(i, display);
            }
        }
    }

    /** Every entry reads "なし" again: the list shows nothing of the current image. */
    public void clear() {
        for (int i = 0; i < SaveLayout.PILOTS; i++) {
            dlm.set(i, NONE);
        }
    }

    /** The main character's name: up to 9 bytes from offset 1958, or up to the byte 0x40. */
    public String getMainCharacterName() {
        return Rosters.mainCharacterName(main);
    }

    public void setStatus() {
        for (int i = 0; i < SaveLayout.PILOTS; i++) {
            status[i] = Rosters.pilotStatus(main, i);
        }
    }

    /**
     * Acts once per finished change (not while a mouse press or drag is still adjusting it),
     * so a click loads the pilot once and any message box of the load is shown once.
     */
    public void valueChanged(ListSelectionEvent e) {
        if (e.getValueIsAdjusting()) {
            return;
        }
        int index = getSelectedIndex();
        if (index < 0 || NONE.equals(dlm.get(index)) || !main.pilotPanel.mayLeave()) {
            // Back to the pilot the panel shows; this raises a new event handled the same way.
            // A refused value in the panel keeps it on its pilot, to be corrected.
            setSelectedIndex(t_index);
            return;
        }
        main.setPilotData();
        t_index = index;
    }

    public String getCharacterNameAt(int index) {
        return dlm.get(index);
    }

    public boolean isOutOfGame(int index) {
        return Rosters.isOutOfGame(main, index);
    }

    public void setMainCharacterName(String s) {
        dlm.set(0, s);
    }

    /** The position whose record the panel shows. */
    public int getOldIndex() {
        return t_index;
    }
}

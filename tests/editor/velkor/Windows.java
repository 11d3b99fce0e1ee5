package velkor;

import java.util.ArrayList;
import java.util.List;
import javax.swing.JList;
import javax.swing.ListModel;
import testsupport.Gui;

/** Main windows for the window tests, made and read on the event thread. */
final class Windows {
    private Windows() {
    }

    /** A new main window, shown. */
    static Velkor show() {
        return Gui.get(() -> {
            Velkor v = new Velkor();
            v.setVisible(true);
            return v;
        });
    }

    /** The texts of a list's entries, in order. */
    static List<String> entries(JList<String> list) {
        return Gui.get(() -> {
            ListModel<String> m = list.getModel();
            List<String> l = new ArrayList<>();
            for (int i = 0; i < m.getSize(); i++) {
                l.add(m.getElementAt(i));
            }
            return l;
        });
    }
}

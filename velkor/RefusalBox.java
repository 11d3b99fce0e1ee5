package velkor;

import javax.swing.JOptionPane;
import velkor.save.Refusal;

/** Shows a refused value as the panels do: a modal error box without owner window. */
final class RefusalBox {
    private RefusalBox() {
    }

    static void show(Refusal r) {
        JOptionPane.showMessageDialog(null, r.getMessage(), r.title, JOptionPane.ERROR_MESSAGE);
    }
}

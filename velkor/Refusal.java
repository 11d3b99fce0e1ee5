package velkor;

import javax.swing.JOptionPane;

/**
 * A value the editor refuses to store, with the title and text of the error box the panels show
 * for it. The save tool prints the text instead.
 */
public class Refusal extends Exception {
    private static final long serialVersionUID = 1L;

    private final String title;

    public Refusal(String title, String message) {
        super(message);
        this.title = title;
    }

    public String getTitle() {
        return title;
    }

    /** The panels' error box: modal, no owner window, error icon. */
    public void show() {
        JOptionPane.showMessageDialog(null, getMessage(), title, JOptionPane.ERROR_MESSAGE);
    }
}

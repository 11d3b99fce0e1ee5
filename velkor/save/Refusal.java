package velkor.save;

/**
 * A value the editor refuses to store, with the title and text of the error box the window shows
 * for it. The save tool prints the text instead.
 */
public class Refusal extends Exception {
    private static final long serialVersionUID = 1L;

    /** The error box's title: the field or the kind of value refused. */
    public final String title;

    public Refusal(String title, String message) {
        super(message);
        this.title = title;
    }
}

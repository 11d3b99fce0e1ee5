package velkor.save;

/**
 * One field of a save area as the editor shows it, under a stable name: its value (an Integer,
 * a Long, a String or a Boolean) and, for a field the editor lets the user change, how a text
 * is checked and stored.
 */
public abstract class SaveField {
    final String name;

    SaveField(String name) {
        this.name = name;
    }

    /** The value as the editor shows it, read afresh from the area. */
    abstract Object value();

    /** Checks and stores a text; the default refuses, for a field the editor only shows. */
    void set(String text) throws Refusal {
        throw new Refusal(name, "shown by the editor but not editable");
    }
}

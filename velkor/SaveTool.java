package velkor;

import java.io.PrintStream;

/**
 * The save tool under the name its users start it by,
 * {@code java -cp velkor.jar velkor.SaveTool ...}; the tool itself is {@link velkor.save.SaveTool}.
 */
public final class SaveTool {
    private SaveTool() {
    }

    public static void main(String[] args) {
        velkor.save.SaveTool.main(args);
    }

    /** Runs one command; returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        return velkor.save.SaveTool.run(args, out, err);
    }
}

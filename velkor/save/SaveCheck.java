package velkor.save;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import velkor.VKCalculate;

/**
 * Checks a save file from the command line: for each save area and the suspend area it prints
 * the stored and the computed checksum and whether the area holds a save (area offset 96 not
 * 65535). Exit status 0 when every checksum matches, 1 when one does not or the file is too short
 * for an area, 2 when the file cannot be read, is no regular file or larger than a save can be
 * (one line on standard error), or no file is given.
 *
 * <pre>java -cp velkor.jar velkor.SaveCheck FILE</pre>
 */
public class SaveCheck {
    static final String[] AREA_NAMES = {"save1", "save2", "save3", "save4", "suspend"};
    static final int[] BASES = VKCalculate.BASES;

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Does the whole check; returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        if (args.length != 1) {
            err.println("usage: java -cp velkor.jar velkor.SaveCheck FILE");
            return 2;
        }
        File f = new File(args[0]);
        if (!f.isFile()) {
            err.println(args[0] + ": not a readable file");
            return 2;
        }
        if (f.length() > VKCalculate.MAX_FILE) {
            err.println(args[0] + ": too large for a save (" + f.length() + " bytes, at most "
                    + VKCalculate.MAX_FILE + ")");
            return 2;
        }
        VKCalculate c = new VKCalculate();
        try {
            c.setImage(c.readFile(args[0]));
        } catch (IOException | RuntimeException e) {
            err.println(args[0] + ": cannot be read (" + e.getMessage() + ")");
            return 2;
        }
        out.println(args[0] + ": " + c.data.length + " bytes");
        out.println(String.format("%-8s %6s %10s %10s  %-5s %s", "area", "base", "stored",
                "computed", "check", "save"));
        int status = 0;
        for (int a = 0; a < BASES.length; a++) {
            int base = BASES[a];
            if (!c.reaches(base)) {
                out.println(String.format("%-8s %6d %10s %10s  %-5s %s", AREA_NAMES[a], base, "-",
                        "-", "short", "-"));
                status = 1;
                continue;
            }
            c.setSa(base);
            c.setRelative(true);
            long stored = c.storedCheckSum();
            long computed = c.computedCheckSum();
            boolean match = stored == computed;
            boolean holdsSave = c.holdsSave();
            out.println(String.format("%-8s %6d %10d %10d  %-5s %s", AREA_NAMES[a], base, stored,
                    computed, match ? "ok" : "BAD", holdsSave ? "yes" : "no"));
            if (!match) {
                status = 1;
            }
        }
        return status;
    }
}

package velkor.save;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The editor's fields for scripts, without a window:
 *
 * <pre>
 * java -cp velkor.jar velkor.SaveTool dump FILE [--area N]
 * java -cp velkor.jar velkor.SaveTool set FILE [--area N] NAME=VALUE...
 * java -cp velkor.jar velkor.SaveTool diff A B [--area N]
 * java -cp velkor.jar velkor.SaveTool check FILE
 * </pre>
 *
 * dump prints every field the editor shows for save area N (1 to 4, default 1) as one JSON
 * object in UTF-8; set checks every assignment as the panels do, and only when none is refused
 * renews the area's checksum and saves the file as the editor does; diff prints the fields that
 * differ, one per line; check is {@link SaveCheck}. Item names come from itemData/ under the
 * working folder, as in the editor.
 *
 * <p>Exit status: 0 done (diff: no difference); 1 an assignment was refused and nothing was
 * written (diff: the files differ; check: a checksum does not match); 2 wrong usage, or a file
 * or area that cannot be used.
 */
public class SaveTool {
    static final String USAGE = "usage: java -cp velkor.jar velkor.SaveTool"
            + " dump FILE [--area N] | set FILE [--area N] NAME=VALUE... | diff A B [--area N]"
            + " | check FILE";

    public static void main(String[] args) {
        PrintStream out;
        try {
            out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new IllegalStateException(e);
        }
        int status = run(args, out, System.err);
        out.flush();
        System.exit(status);
    }

    /** Runs one command; returns the exit status. */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        if (args.length == 0) {
            err.println(USAGE);
            return 2;
        }
        String command = args[0];
        if ("check".equals(command)) {
            return SaveCheck.run(Arrays.copyOfRange(args, 1, args.length), out, err);
        }
        List<String> words = new ArrayList<String>();
        int area = 1;
        for (int i = 1; i < args.length; i++) {
            if ("--area".equals(args[i])) {
                Integer n = i + 1 < args.length ? FieldRules.parseInt(args[i + 1]) : null;
                if (n == null || n.intValue() < 1 || n.intValue() > 4) {
                    err.println("--area takes a save area 1 to 4");
                    return 2;
                }
                area = n.intValue();
                i++;
            } else {
                words.add(args[i]);
            }
        }
        if ("dump".equals(command) && words.size() == 1) {
            return dump(words.get(0), area, out, err);
        }
        if ("set".equals(command) && words.size() >= 2) {
            return set(words.get(0), area, words.subList(1, words.size()), err);
        }
        if ("diff".equals(command) && words.size() == 2) {
            return diff(words.get(0), words.get(1), area, out, err);
        }
        err.println(USAGE);
        return 2;
    }

    private static int dump(String file, int area, PrintStream out, PrintStream err) {
        OpenSave s = OpenSave.read(file, area, err);
        if (s == null) {
            return 2;
        }
        out.println(Json.object(s.fields().values()));
        return 0;
    }

    private static int set(String file, int area, List<String> assignments, PrintStream err) {
        OpenSave s = OpenSave.read(file, area, err);
        if (s == null) {
            return 2;
        }
        SaveFields fields = s.fields();
        int refused = 0;
        for (String a : assignments) {
            int eq = a.indexOf('=');
            String name = eq < 0 ? a : a.substring(0, eq);
            SaveField f = fields.get(name);
            if (eq < 0) {
                err.println(name + ": NAME=VALUE expected");
                refused++;
            } else if (f == null) {
                err.println(name + ": no such field in save area " + area + " of " + file);
                refused++;
            } else {
                try {
                    f.set(a.substring(eq + 1));
                } catch (Refusal r) {
                    err.println(name + ": " + r.getMessage());
                    refused++;
                }
            }
        }
        if (refused > 0) {
            err.println(file + ": not written (" + refused + " of " + assignments.size()
                    + " refused)");
            return 1;
        }
        if (!s.save()) {
            err.println(WriteFailure.forTool(file, s.c.lastWriteFailure));
            return 2;
        }
        return 0;
    }

    private static int diff(String a, String b, int area, PrintStream out, PrintStream err) {
        OpenSave sa = OpenSave.read(a, area, err);
        OpenSave sb = sa == null ? null : OpenSave.read(b, area, err);
        if (sb == null) {
            return 2;
        }
        Map<String, Object> va = sa.fields().values();
        Map<String, Object> vb = sb.fields().values();
        Set<String> names = new LinkedHashSet<String>(va.keySet());
        names.addAll(vb.keySet());
        int differ = 0;
        for (String n : names) {
            String x = va.containsKey(n) ? Json.value(va.get(n)) : "-";
            String y = vb.containsKey(n) ? Json.value(vb.get(n)) : "-";
            if (!x.equals(y)) {
                out.println(n + ": " + x + " -> " + y);
                differ++;
            }
        }
        return differ > 0 ? 1 : 0;
    }
}

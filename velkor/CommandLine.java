package velkor;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;

/**
 * The editor's arguments: the options it answers without a window, and the file the window
 * opens. Its output goes to the process's own standard output and error, not to
 * {@code System.out} and {@code System.err}, which the launcher sends into the log.
 */
final class CommandLine {
    static final String HELP = "usage: velkor [FILE]\n"
            + "       velkor --dump FILE [--area N]\n"
            + "       velkor --set FILE [--area N] NAME=VALUE...\n"
            + "       velkor --diff A B [--area N]\n"
            + "       velkor --check FILE\n"
            + "       velkor --help | --version\n"
            + "\n"
            + "Without an option, opens the editor window, with FILE opened in it.\n"
            + "  --dump    print the fields of save area N (1 to 4, default 1) as JSON\n"
            + "  --set     set fields (all or none) and save with the area's checksum renewed\n"
            + "  --diff    print the fields that differ between two saves\n"
            + "  --check   check every save area's checksum\n"
            + "  --help    print this text\n"
            + "  --version print the version\n"
            + "  --        ends the options: the next argument is the file to open\n"
            + "Exit status: 0 done (--diff: no difference); 1 refused, nothing written\n"
            + "(--diff: the saves differ; --check: a checksum does not match); 2 wrong usage\n"
            + "or a file that cannot be used.\n";

    /** The file the window opens; null for none. */
    final String file;
    /** The status to end with, without a window; negative when the window opens. */
    final int status;

    private CommandLine(String file, int status) {
        this.file = file;
        this.status = status;
    }

    boolean opensWindow() {
        return status < 0;
    }

    /** Reads the arguments, running a command option at once with its output on the real streams. */
    static CommandLine read(String[] args) {
        return read(args, stream(FileDescriptor.out), stream(FileDescriptor.err));
    }

    static CommandLine read(String[] args, PrintStream out, PrintStream err) {
        CommandLine line = parse(args == null ? new String[0] : args, out, err);
        out.flush();
        err.flush();
        return line;
    }

    private static CommandLine parse(String[] args, PrintStream out, PrintStream err) {
        String file = null;
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            boolean option = a.startsWith("-") && !"-".equals(a);
            if ("--".equals(a) || !option) {
                int at = "--".equals(a) ? i + 1 : i;
                if (file == null && at < args.length && !args[at].isEmpty()) {
                    file = args[at];
                }
                if (at > i) {
                    break;
                }
                continue;
            }
            String command = saveToolCommand(a);
            boolean known = command != null || "--help".equals(a) || "-h".equals(a)
                    || "--version".equals(a);
            if (!known || i > 0) {
                err.println("velkor: " + (known ? a + " comes before any file" : "unknown option " + a)
                        + " (velkor --help lists the options)");
                return new CommandLine(null, 2);
            }
            if (command != null) {
                String[] toolArgs = args.clone();
                toolArgs[0] = command;
                return new CommandLine(null, SaveTool.run(toolArgs, out, err));
            }
            out.print("--version".equals(a) ? "velkor " + BuildInfo.VERSION + "\n" : HELP);
            return new CommandLine(null, 0);
        }
        return new CommandLine(file, -1);
    }

    /** The save tool's command for an option of ours, or null. */
    private static String saveToolCommand(String option) {
        for (String c : new String[] {"dump", "set", "diff", "check"}) {
            if (option.equals("--" + c)) {
                return c;
            }
        }
        return null;
    }

    private static PrintStream stream(FileDescriptor fd) {
        try {
            return new PrintStream(new FileOutputStream(fd), true, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new IllegalStateException(e);
        }
    }
}

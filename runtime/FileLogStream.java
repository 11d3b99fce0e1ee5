import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.security.AccessController;
import java.security.PrivilegedActionException;
import java.security.PrivilegedExceptionAction;

/**
 * Sends System.out and System.err to a log file named after the executable. The file is opened
 * (and an old log truncated) at the first write only, and every write reaches it at once. Where
 * that place cannot be written (a program installed in a folder the user cannot write), the log
 * goes to the user's state folder instead: $XDG_STATE_HOME/NAME/ (default ~/.local/state/NAME/),
 * on Windows %LOCALAPPDATA%\NAME\, NAME being the log's name without ".log". The open is tried
 * once: when neither place can be written, output is dropped without trying again.
 */
public class FileLogStream extends OutputStream {
    private static String filename;
    private static FileOutputStream out;
    /** The log's file name, without a folder. */
    private static String logName;
    private static boolean openTried;

    public FileLogStream() {
    }

    public static void initialize(String exePath) {
        File exe = new File(exePath);
        String exeDir = exe.getParent();
        if (exeDir == null) {
            exeDir = new File(exe.getAbsolutePath()).getParent();
        }
        logName = logName(exe.getName());
        String upDir = new File(exeDir).getParent();
        // An executable directly in a root ("C:\", "/") has no folder above its own.
        boolean inRoot = upDir == null || exeDir.endsWith(":\\");
        if (!inRoot && new File(join(upDir, "log")).exists()) {
            filename = join(join(upDir, "log"), logName);
        } else if (new File(join(exeDir, "log")).exists()) {
            filename = join(join(exeDir, "log"), logName);
        } else {
            filename = join(exeDir, logName);
        }
        FileLogStream stream = new FileLogStream();
        System.setOut(new PrintStream(stream));
        System.setErr(new PrintStream(stream));
    }

    /** "app.exe" gives "app.log"; a name without a four-character extension is kept whole. */
    private static String logName(String exeName) {
        int n = exeName.length();
        if (n > 4 && exeName.charAt(n - 4) == '.') {
            return exeName.substring(0, n - 4) + ".log";
        }
        return exeName + ".log";
    }

    private static String join(String dir, String name) {
        return dir.endsWith(File.separator) ? dir + name : dir + File.separator + name;
    }

    private void open() {
        openTried = true;
        try {
            if (System.getSecurityManager() == null) {
                out = openSomewhere();
            } else {
                // The log is the launcher's, not the application's: a policy that keeps the
                // application from writing files must not silence it. A lambda, not a nested
                // class: the launcher defines this single class file.
                out = AccessController.doPrivileged(
                        (PrivilegedExceptionAction<FileOutputStream>) () -> openSomewhere());
            }
        } catch (PrivilegedActionException e) {
            out = null;
        } catch (SecurityException e) {
            out = null;
        }
    }

    /** The log beside the executable, else in the user's state folder; null when neither opens. */
    private static FileOutputStream openSomewhere() {
        try {
            return new FileOutputStream(filename);
        } catch (IOException e) {
            // An unwritable place: try the state folder.
        }
        File folder = stateFolder();
        if (folder == null) {
            return null;
        }
        folder.mkdirs();
        File log = new File(folder, logName);
        try {
            FileOutputStream stream = new FileOutputStream(log);
            filename = log.getPath();
            return stream;
        } catch (IOException e) {
            return null;
        }
    }

    /** The user's folder for this program's state, or null when the environment names none. */
    private static File stateFolder() {
        String name = logName.substring(0, logName.length() - ".log".length());
        if (File.separatorChar == '\\') {
            String local = System.getenv("LOCALAPPDATA");
            return local == null || local.isEmpty() ? null : new File(local, name);
        }
        String state = System.getenv("XDG_STATE_HOME");
        if (state != null && state.startsWith("/")) {
            return new File(state, name);
        }
        String home = System.getenv("HOME");
        if (home == null || !home.startsWith("/")) {
            home = System.getProperty("user.home");
        }
        if (home == null || !home.startsWith("/")) {
            return null;
        }
        return new File(new File(new File(home, ".local"), "state"), name);
    }

    public void write(int b) {
        write(new byte[] {(byte) b}, 0, 1);
    }

    public void write(byte[] b) {
        write(b, 0, b.length);
    }

    // Both PrintStreams share this instance: the lock makes the lazy open happen once.
    public synchronized void write(byte[] b, int off, int len) {
        if (!openTried) {
            open();
        }
        if (out == null) {
            return;
        }
        try {
            out.write(b, off, len);
            out.flush();
        } catch (IOException e) {
            // A log that cannot be written must not disturb the application.
        }
    }

    public void flush() {
    }

    public synchronized void close() throws IOException {
        if (out != null) {
            out.close();
        }
    }
}

import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.channels.Channels;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.security.AccessController;
import java.security.PrivilegedActionException;
import java.security.PrivilegedExceptionAction;
import java.util.ArrayDeque;
import java.util.Arrays;
import java.util.Collections;
import java.util.Deque;
import java.util.EnumSet;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

/**
 * Sends System.out and System.err to a log file named after the executable. The file is opened
 * (and an old log truncated) at the first write only, and every write reaches it at once. Where
 * that place cannot be written (a program installed in a folder the user cannot write), the log
 * goes to the user's state folder instead: $XDG_STATE_HOME/NAME/ (default ~/.local/state/NAME/),
 * on Windows %LOCALAPPDATA%\NAME\, NAME being the log's name without ".log". An installed program
 * (initializeInstalled, or on Windows an executable under Program Files) logs in the state folder
 * only. The open is tried once: when no place can be written, output is dropped without trying
 * again.
 *
 * <p>A folder is used only when no other user can change it or any folder above it (each part
 * owned by this user or root and writable by no one else, unless it is a sticky folder of root's;
 * on Windows, no change right for anyone but this user, Administrators, SYSTEM and
 * TrustedInstaller); a log folder that fails is passed over as if absent. The file is opened in
 * the folder without following a link. Loader applies the same rule, {@link #untrustedReason}, to
 * the jars an archive's Class-Path names: this class is defined before it at every start.
 */
public class FileLogStream extends OutputStream {
    private static String filename;
    private static OutputStream out;
    /** The log's file name, without a folder. */
    private static String logName;
    private static boolean openTried;
    /** Only the state folder: an installed program never writes into a system folder. */
    private static boolean stateOnly;

    private static final boolean WINDOWS = File.separatorChar == '\\';
    private static final LinkOption[] NOFOLLOW = {LinkOption.NOFOLLOW_LINKS};
    /** As the kernel's own bound on the links of one lookup. */
    private static final int MAX_LINKS = 40;
    /** Rights that change an object itself, and those on a folder above that move what it holds. */
    private static final Set<AclEntryPermission> CHANGE = EnumSet.of(AclEntryPermission.WRITE_DATA,
            AclEntryPermission.APPEND_DATA, AclEntryPermission.WRITE_NAMED_ATTRS,
            AclEntryPermission.WRITE_ATTRIBUTES, AclEntryPermission.DELETE, AclEntryPermission.DELETE_CHILD,
            AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);
    private static final Set<AclEntryPermission> ABOVE = EnumSet.of(AclEntryPermission.DELETE,
            AclEntryPermission.DELETE_CHILD, AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);
    /** Administrators, SYSTEM and TrustedInstaller, by name and by SID. */
    private static final Set<String> WINDOWS_TRUSTED = new HashSet<String>(Arrays.asList(
            "builtin\\administrators", "nt authority\\system", "nt service\\trustedinstaller", "s-1-5-32-544",
            "s-1-5-18", "s-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"));

    public FileLogStream() {
    }

    public static void initialize(String exePath) {
        start(exePath, WINDOWS && underProgramFiles(exePath));
    }

    /** For an executable installed by a package: the log goes to the state folder alone. */
    public static void initializeInstalled(String exePath) {
        start(exePath, true);
    }

    private static void start(String exePath, boolean installed) {
        File exe = new File(exePath);
        String exeDir = exe.getParent();
        if (exeDir == null) {
            exeDir = new File(exe.getAbsolutePath()).getParent();
        }
        logName = logName(exe.getName());
        stateOnly = installed;
        String upDir = new File(exeDir).getParent();
        // An executable directly in a root ("C:\", "/") has no folder above its own.
        boolean inRoot = upDir == null || exeDir.endsWith(":\\");
        if (installed) {
            File state = stateFolder();
            filename = state == null ? null : new File(state, logName).getPath();
        } else if (!inRoot && usableLogFolder(join(upDir, "log"))) {
            filename = join(join(upDir, "log"), logName);
        } else if (usableLogFolder(join(exeDir, "log"))) {
            filename = join(join(exeDir, "log"), logName);
        } else {
            filename = join(exeDir, logName);
        }
        FileLogStream stream = new FileLogStream();
        System.setOut(new PrintStream(stream));
        System.setErr(new PrintStream(stream));
    }

    private static boolean usableLogFolder(String path) {
        return new File(path).exists() && untrustedReason(path) == null;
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

    /** True when the executable lies below one of the system's program folders. */
    private static boolean underProgramFiles(String exePath) {
        String exe = exePath.toLowerCase();
        for (String variable : new String[] {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
            String folder = System.getenv(variable);
            if (folder != null && !folder.isEmpty() && exe.startsWith(join(folder, "").toLowerCase())) {
                return true;
            }
        }
        return false;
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
                        (PrivilegedExceptionAction<OutputStream>) () -> openSomewhere());
            }
        } catch (PrivilegedActionException e) {
            out = null;
        } catch (SecurityException e) {
            out = null;
        }
    }

    /** The log beside the executable, else in the user's state folder; null when neither opens. */
    private static OutputStream openSomewhere() {
        if (!stateOnly && filename != null) {
            File chosen = new File(filename);
            OutputStream stream = openIn(chosen.getAbsoluteFile().getParentFile().toPath(), chosen.getName());
            if (stream != null) {
                return stream;
            }
        }
        File folder = stateFolder();
        if (folder == null) {
            return null;
        }
        try {
            if (WINDOWS) {
                Files.createDirectories(folder.toPath());
            } else {
                // Open to this user alone, as the folders the launcher makes are.
                Files.createDirectories(folder.toPath(),
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
            }
        } catch (IOException | RuntimeException e) {
            // Not made: the open below fails and says so.
        }
        OutputStream stream = openIn(folder.toPath(), logName);
        if (stream != null) {
            filename = new File(folder, logName).getPath();
        }
        return stream;
    }

    /**
     * The file `name` in `dir`, created or truncated, when the folder passes the trust check: opened
     * relative to the opened folder where the platform can, and never through a link.
     */
    private static OutputStream openIn(Path dir, String name) {
        if (untrustedReason(dir.toString()) != null) {
            return null;
        }
        Set<OpenOption> options = new HashSet<OpenOption>(Arrays.asList(StandardOpenOption.WRITE,
                StandardOpenOption.CREATE, StandardOpenOption.TRUNCATE_EXISTING, LinkOption.NOFOLLOW_LINKS));
        try (DirectoryStream<Path> folder = Files.newDirectoryStream(dir)) {
            if (folder instanceof SecureDirectoryStream) {
                @SuppressWarnings("unchecked")
                SecureDirectoryStream<Path> secure = (SecureDirectoryStream<Path>) folder;
                Path file = dir.getFileSystem().getPath(name);
                return Channels.newOutputStream(secure.newByteChannel(file, options));
            }
        } catch (IOException | RuntimeException e) {
            return null;
        }
        try {
            return Files.newOutputStream(dir.resolve(name), options.toArray(new OpenOption[0]));
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    /**
     * Why another user could change `path` or any part of its resolved path; null when no one can.
     * On POSIX a link is checked where it is met and what it names is walked part by part in its
     * place, so no link of another user's (and no folder holding one) is passed unseen.
     */
    public static String untrustedReason(String path) {
        try {
            return WINDOWS ? windowsReason(Paths.get(path)) : posixReason(path);
        } catch (IOException | RuntimeException e) {
            return path + ": " + e;
        }
    }

    private static String posixReason(String path) throws IOException {
        Deque<String> parts = new ArrayDeque<String>();
        push(parts, Paths.get(path).toAbsolutePath().toString());
        Path walked = Paths.get("/");
        String reason = posixPartReason(walked);
        int links = 0;
        while (reason == null && !parts.isEmpty()) {
            String part = parts.removeFirst();
            if (part.equals(".")) {
                continue;
            }
            if (part.equals("..")) {
                // `walked` holds no link: its parent is the one above it on disk.
                walked = walked.getParent() == null ? walked : walked.getParent();
                continue;
            }
            Path here = walked.resolve(part);
            reason = posixPartReason(here);
            if (reason == null && Files.isSymbolicLink(here)) {
                // A link of the user's or root's: what it names is walked in its place.
                if (++links > MAX_LINKS) {
                    return here + ": a link that cannot be followed";
                }
                String target = Files.readSymbolicLink(here).toString();
                push(parts, target);
                if (target.startsWith("/")) {
                    walked = Paths.get("/");
                }
                continue;
            }
            walked = here;
        }
        return reason;
    }

    private static void push(Deque<String> parts, String path) {
        String[] split = path.split("/");
        for (int i = split.length - 1; i >= 0; i--) {
            if (!split[i].isEmpty()) {
                parts.addFirst(split[i]);
            }
        }
    }

    private static Integer selfUid;

    private static String posixPartReason(Path part) throws IOException {
        if (selfUid == null) {
            // The process's own folder belongs to the user the process runs as.
            selfUid = (Integer) Files.getAttribute(Paths.get("/proc/self"), "unix:uid");
        }
        Map<String, Object> attributes;
        try {
            attributes = Files.readAttributes(part, "unix:uid,mode", NOFOLLOW);
        } catch (NoSuchFileException e) {
            return part + " does not exist";
        }
        int uid = (Integer) attributes.get("uid");
        int mode = (Integer) attributes.get("mode");
        if (uid != selfUid && uid != 0) {
            return part + " belongs to user " + uid;
        }
        if ((mode & 0170000) == 0120000 || (mode & 0022) == 0) {
            return null; // a link's own mode means nothing
        }
        // Others may add entries to a sticky folder, but only their owners may move them.
        boolean folder = (mode & 0170000) == 0040000;
        if (folder && (mode & 01000) != 0 && uid == 0) {
            return null;
        }
        return part + " is writable by " + ((mode & 0002) != 0 ? "others" : "its group");
    }

    private static String windowsReason(Path path) throws IOException {
        Path real = path.toRealPath();
        UserPrincipal self = FileSystems.getDefault().getUserPrincipalLookupService()
                .lookupPrincipalByName(System.getProperty("user.name"));
        Path at = real.getRoot();
        int count = real.getNameCount();
        String reason = windowsPartReason(at, self, count == 0 ? CHANGE : ABOVE);
        for (int i = 0; i < count && reason == null; i++) {
            at = at.resolve(real.getName(i).toString());
            reason = windowsPartReason(at, self, i == count - 1 ? CHANGE : ABOVE);
        }
        return reason;
    }

    private static String windowsPartReason(Path part, UserPrincipal self, Set<AclEntryPermission> rights)
            throws IOException {
        AclFileAttributeView view = Files.getFileAttributeView(part, AclFileAttributeView.class, NOFOLLOW);
        if (view == null) {
            return part + " has no access list";
        }
        UserPrincipal owner = view.getOwner();
        if (!windowsTrusted(owner, self)) {
            return part + " belongs to " + owner.getName();
        }
        for (AclEntry entry : view.getAcl()) {
            if (entry.type() != AclEntryType.ALLOW || entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) {
                continue; // a denial grants nothing; an inherit-only entry is for objects below
            }
            if (!Collections.disjoint(entry.permissions(), rights)
                    && !windowsTrusted(entry.principal(), self)) {
                return part + " may be changed by " + entry.principal().getName();
            }
        }
        return null;
    }

    private static boolean windowsTrusted(UserPrincipal principal, UserPrincipal self) {
        return principal.equals(self) || WINDOWS_TRUSTED.contains(principal.getName().toLowerCase());
    }

    /** The user's folder for this program's state, or null when the environment names none. */
    private static File stateFolder() {
        String name = logName.substring(0, logName.length() - ".log".length());
        if (WINDOWS) {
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

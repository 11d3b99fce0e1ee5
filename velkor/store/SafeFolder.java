package velkor.store;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.EnumSet;
import java.util.Set;
import java.util.concurrent.ThreadLocalRandom;

/**
 * A folder of the user's own (configuration, state) that no other user can change: it and every
 * part of its resolved path from the root down are owned by the user or by root and not writable
 * by group or others unless sticky and owned by root. On Windows no access-list entry grants a
 * right to change, replace or re-own a part to anyone but the user, Administrators, SYSTEM or
 * TrustedInstaller. Missing parts are created for the user alone. Files are written into it under
 * a new temporary name (never through an existing link) and renamed over their name.
 */
public final class SafeFolder {
    private static final boolean WINDOWS =
            System.getProperty("os.name", "").startsWith("Windows");
    /** Rights on any part of the path that let another user replace or re-own what lies below. */
    private static final Set<AclEntryPermission> REPLACE = EnumSet.of(AclEntryPermission.DELETE,
            AclEntryPermission.DELETE_CHILD, AclEntryPermission.WRITE_ACL,
            AclEntryPermission.WRITE_OWNER);
    /** Rights on the folder itself that let another user put files into it. */
    private static final Set<AclEntryPermission> FILL = EnumSet.of(AclEntryPermission.ADD_FILE,
            AclEntryPermission.ADD_SUBDIRECTORY, AclEntryPermission.WRITE_DATA,
            AclEntryPermission.APPEND_DATA);
    private static final String[] TRUSTED = {"Administrators", "SYSTEM", "TrustedInstaller"};

    private final Path dir;

    /**
     * The editor's configuration folder: {@code $XDG_CONFIG_HOME/velkor} (else
     * {@code ~/.config/velkor}); on Windows {@code %APPDATA%\velkor}.
     */
    public static SafeFolder config() throws IOException {
        return open(place(WINDOWS ? "APPDATA" : "XDG_CONFIG_HOME", ".config"));
    }

    /**
     * The editor's state folder (backups, crash recovery): {@code $XDG_STATE_HOME/velkor} (else
     * {@code ~/.local/state/velkor}); on Windows {@code %LOCALAPPDATA%\velkor}.
     */
    public static SafeFolder state() throws IOException {
        return open(place(WINDOWS ? "LOCALAPPDATA" : "XDG_STATE_HOME", ".local/state"));
    }

    /** The variable's folder (only an absolute one counts) or the one under home, + "velkor". */
    private static Path place(String variable, String underHome) throws IOException {
        String v = System.getenv(variable);
        if (v != null && !v.isEmpty() && Paths.get(v).isAbsolute()) {
            return Paths.get(v, "velkor");
        }
        if (WINDOWS) {
            throw new NoSuchFileException("%" + variable + "%", null, "not set");
        }
        return Paths.get(System.getProperty("user.home"), underHome, "velkor");
    }

    private SafeFolder(Path dir) {
        this.dir = dir;
    }

    /**
     * The folder, created (with its missing parents) for the user alone where it is missing, once
     * every part of its resolved path passed the check.
     *
     * @throws IOException saying which part failed and why
     */
    public static SafeFolder open(Path folder) throws IOException {
        Path abs = folder.toAbsolutePath().normalize();
        Path existing = abs;
        while (existing.getParent() != null && !Files.exists(existing, LinkOption.NOFOLLOW_LINKS)) {
            existing = existing.getParent();
        }
        // What exists is checked from the root down before anything is made below it.
        Path real = existing.toRealPath();
        for (Path p = real; p != null; p = p.getParent()) {
            check(p, p == real && existing.equals(abs));
        }
        for (int i = existing.getNameCount(); i < abs.getNameCount(); i++) {
            real = real.resolve(abs.getName(i).toString());
            try {
                if (WINDOWS) {
                    Files.createDirectory(real);
                } else {
                    Files.createDirectory(real, PosixFilePermissions.asFileAttribute(
                            PosixFilePermissions.fromString("rwx------")));
                }
            } catch (FileAlreadyExistsException raced) {
                // Made meanwhile (another instance): the check decides.
            }
            if (!real.equals(real.toRealPath())) {
                throw new AccessDeniedException(real.toString(), null, "replaced by a link");
            }
            check(real, i == abs.getNameCount() - 1);
        }
        return new SafeFolder(real);
    }

    public Path path() {
        return dir;
    }

    /** A sub-folder, created and checked the same way. */
    public SafeFolder sub(String name) throws IOException {
        return open(dir.resolve(name));
    }

    private static void check(Path p, boolean last) throws IOException {
        if (!Files.isDirectory(p, LinkOption.NOFOLLOW_LINKS)) {
            throw new NoSuchFileException(p.toString(), null, "not a folder");
        }
        if (WINDOWS) {
            checkAcl(p, last);
            return;
        }
        int uid = (Integer) Files.getAttribute(p, "unix:uid", LinkOption.NOFOLLOW_LINKS);
        int mode = (Integer) Files.getAttribute(p, "unix:mode", LinkOption.NOFOLLOW_LINKS);
        if (uid != 0 && uid != ownUid()) {
            throw new AccessDeniedException(p.toString(), null, "owned by another user");
        }
        boolean sharedWrite = (mode & 0022) != 0;
        boolean stickyRoot = (mode & 01000) != 0 && uid == 0;
        if (sharedWrite && (last || !stickyRoot)) {
            throw new AccessDeniedException(p.toString(), null,
                    "writable by other users (mode " + Integer.toOctalString(mode & 07777) + ")");
        }
    }

    private static void checkAcl(Path p, boolean last) throws IOException {
        AclFileAttributeView view = Files.getFileAttributeView(p, AclFileAttributeView.class,
                LinkOption.NOFOLLOW_LINKS);
        if (view == null) {
            throw new AccessDeniedException(p.toString(), null, "access list cannot be read");
        }
        String user = System.getProperty("user.name", "");
        for (AclEntry e : view.getAcl()) {
            if (e.type() != AclEntryType.ALLOW || e.flags().contains(AclEntryFlag.INHERIT_ONLY)) {
                continue;
            }
            Set<AclEntryPermission> granted = EnumSet.noneOf(AclEntryPermission.class);
            granted.addAll(e.permissions());
            Set<AclEntryPermission> risky = EnumSet.copyOf(REPLACE);
            if (last) {
                risky.addAll(FILL);
            }
            granted.retainAll(risky);
            if (!granted.isEmpty() && !trusted(e.principal().getName(), user)) {
                throw new AccessDeniedException(p.toString(), null,
                        e.principal().getName() + " may change it");
            }
        }
    }

    private static boolean trusted(String principal, String user) {
        String name = principal.substring(principal.lastIndexOf('\\') + 1);
        if (name.equalsIgnoreCase(user)) {
            return true;
        }
        for (String t : TRUSTED) {
            if (name.equalsIgnoreCase(t)) {
                return true;
            }
        }
        return false;
    }

    /** The user id of this process: the owner of what it just created in its own /proc entry. */
    private static int ownUid() throws IOException {
        return (Integer) Files.getAttribute(Paths.get("/proc/self"), "unix:uid");
    }

    /**
     * Replaces {@code name} in this folder by {@code bytes}: written whole to a new temporary file
     * (created exclusively, so no link is followed), flushed, then renamed over the name; a link
     * of that name is replaced, never followed.
     */
    public void write(String name, byte[] bytes) throws IOException {
        Path tmp = newTemporary(name);
        try {
            try (FileChannel ch = FileChannel.open(tmp, StandardOpenOption.WRITE,
                    LinkOption.NOFOLLOW_LINKS);
                    OutputStream out = Channels.newOutputStream(ch)) {
                out.write(bytes);
                out.flush();
                ch.force(true);
            }
            Files.move(tmp, dir.resolve(name), StandardCopyOption.ATOMIC_MOVE);
            tmp = null;
        } finally {
            if (tmp != null) {
                Files.deleteIfExists(tmp);
            }
        }
    }

    private Path newTemporary(String name) throws IOException {
        for (int attempt = 0; ; attempt++) {
            String suffix = Long.toHexString(ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE);
            Path tmp = dir.resolve("." + name + "." + suffix + ".tmp");
            try {
                return Files.createFile(tmp);
            } catch (FileAlreadyExistsException taken) {
                if (attempt >= 100) {
                    throw taken;
                }
            }
        }
    }

    /** A regular file of this folder, not through a link, of at most {@code max} bytes. */
    public byte[] read(String name, int max) throws IOException {
        Path f = dir.resolve(name);
        // Looked at before it is opened, so that a FIFO or device never blocks the read.
        if (Files.exists(f, LinkOption.NOFOLLOW_LINKS)
                && !Files.isRegularFile(f, LinkOption.NOFOLLOW_LINKS)) {
            throw new AccessDeniedException(f.toString(), null, "not a regular file");
        }
        try (FileChannel ch = FileChannel.open(f, StandardOpenOption.READ,
                LinkOption.NOFOLLOW_LINKS)) {
            if (ch.size() > max) {
                throw new AccessDeniedException(f.toString(), null, "larger than " + max + " bytes");
            }
            byte[] b = new byte[(int) ch.size()];
            java.nio.ByteBuffer buf = java.nio.ByteBuffer.wrap(b);
            while (buf.hasRemaining() && ch.read(buf) >= 0) {
                // reads until full or at the end
            }
            return buf.position() == b.length ? b : java.util.Arrays.copyOf(b, buf.position());
        }
    }
}

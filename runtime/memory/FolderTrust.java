import java.io.IOException;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.util.ArrayDeque;
import java.util.Arrays;
import java.util.Deque;
import java.util.EnumSet;
import java.util.Map;
import java.util.Set;

/**
 * The launcher's rule for what it takes from its surroundings, for the jars an archive's
 * Class-Path names: a file is used only when no other user can change it or any part of its
 * resolved path. POSIX: every part (links included, followed) owned by this user or root, no
 * folder or file writable by group or others unless it is a sticky folder of root's. Windows: no
 * right to write, delete, or change the access list or owner of any part for anyone but its owner,
 * this user, Administrators, SYSTEM and TrustedInstaller. Loader defines this class from bytes it
 * carries; one instance is installed on initialization.
 */
public class FolderTrust implements java.util.function.Function<String, String> {
    private static final int MAX_LINKS = 40;
    private static final Set<AclEntryPermission> CHANGE = EnumSet.of(AclEntryPermission.WRITE_DATA,
            AclEntryPermission.APPEND_DATA, AclEntryPermission.DELETE, AclEntryPermission.DELETE_CHILD,
            AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);

    static {
        Loader.folderTrust = new FolderTrust();
    }

    /** Empty when no other user can change `path`; otherwise why not. */
    public String apply(String path) {
        try {
            if (FileSystems.getDefault().supportedFileAttributeViews().contains("unix")) {
                return posixReason(path);
            }
            return aclReason(Paths.get(path).toAbsolutePath());
        } catch (IOException | RuntimeException e) {
            return path + ": " + e;
        }
    }

    private static String posixReason(String path) throws IOException {
        int self = ((Integer) Files.getAttribute(Paths.get("/proc/self"), "unix:uid")).intValue();
        Deque<String> parts = new ArrayDeque<String>();
        push(parts, Paths.get(path).toAbsolutePath().toString());
        Path walked = Paths.get("/");
        String reason = partReason(walked, self);
        int links = 0;
        while (reason.isEmpty() && !parts.isEmpty()) {
            String part = parts.removeFirst();
            if (part.equals(".")) {
                continue;
            }
            if (part.equals("..")) {
                walked = walked.getParent() == null ? walked : walked.getParent();
                continue;
            }
            Path here = walked.resolve(part);
            reason = partReason(here, self);
            if (reason.isEmpty() && Files.isSymbolicLink(here)) {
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

    private static String partReason(Path part, int self) throws IOException {
        if (!Files.exists(part, LinkOption.NOFOLLOW_LINKS)) {
            return part + " does not exist";
        }
        Map<String, Object> a = Files.readAttributes(part, "unix:uid,mode", LinkOption.NOFOLLOW_LINKS);
        int uid = ((Integer) a.get("uid")).intValue();
        int mode = ((Integer) a.get("mode")).intValue();
        if (uid != self && uid != 0) {
            return part + " belongs to user " + uid;
        }
        if ((mode & 0170000) == 0120000 || (mode & 022) == 0) {
            return ""; // a link's own mode means nothing
        }
        if ((mode & 0170000) == 0040000 && (mode & 01000) != 0 && uid == 0) {
            return ""; // others may add entries, only their owners remove or rename them
        }
        return part + " is writable by " + ((mode & 02) != 0 ? "others" : "its group");
    }

    private static String aclReason(Path path) throws IOException {
        Path real = path.toRealPath();
        String user = System.getProperty("user.name");
        for (Path part = real; part != null; part = part.getParent()) {
            AclFileAttributeView view = Files.getFileAttributeView(part, AclFileAttributeView.class);
            if (view == null) {
                return part + ": no access list";
            }
            String owner = view.getOwner().getName();
            for (AclEntry e : view.getAcl()) {
                if (e.type() != AclEntryType.ALLOW || !canChange(e)) {
                    continue;
                }
                String who = e.principal().getName();
                if (!who.equals(owner) && !isTrusted(who, user)) {
                    return part + " can be changed by " + who;
                }
            }
        }
        return "";
    }

    private static boolean canChange(AclEntry e) {
        for (AclEntryPermission p : e.permissions()) {
            if (CHANGE.contains(p)) {
                return true;
            }
        }
        return false;
    }

    private static boolean isTrusted(String who, String user) {
        String name = who.substring(who.indexOf('\\') + 1);
        return name.equalsIgnoreCase(user) || Arrays.asList("Administrators", "SYSTEM", "TrustedInstaller")
                .contains(name);
    }
}

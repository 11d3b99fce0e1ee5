package velkor.save;

import java.io.FileNotFoundException;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import velkor.kaizou.RefusedFileException;

/**
 * The reason a read or write failed, in words for the user, followed by the system's own text,
 * so a message says whether the file is read-only, the disk is full or a folder is missing.
 */
public final class IoReason {
    private IoReason() {
    }

    /** The reason, e.g. "ディスクの空き容量が足りません (No space left on device)". */
    public static String of(Throwable e) {
        if (e == null) {
            return "原因不明";
        }
        if (e instanceof RefusedFileException) {
            return e.getMessage(); // the editor's own words already
        }
        String system = systemText(e);
        String words = words(e, system);
        if (words == null) {
            return system;
        }
        return system.isEmpty() ? words : words + " (" + system + ")";
    }

    /** ": " and the reason, to follow a message's first sentence. */
    public static String suffix(Throwable e) {
        return ": " + of(e);
    }

    /** What the system said: a file-system error's reason without the path it also carries. */
    private static String systemText(Throwable e) {
        if (e instanceof FileSystemException) {
            String r = ((FileSystemException) e).getReason();
            return r != null ? r : "";
        }
        return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
    }

    private static String words(Throwable e, String system) {
        String s = system.toLowerCase(java.util.Locale.ROOT);
        if (e instanceof AccessDeniedException || s.contains("permission denied")
                || s.contains("access is denied") || s.contains("operation not permitted")) {
            return "アクセスが拒否されました(読み取り専用か、権限がありません)";
        }
        if (s.contains("no space left") || s.contains("not enough space")
                || s.contains("disk is full")) {
            return "ディスクの空き容量が足りません";
        }
        if (s.contains("quota")) {
            return "ディスクの使用量の上限を超えました";
        }
        if (s.contains("read-only file system")) {
            return "読み取り専用のファイルシステムです";
        }
        if (s.contains("file too large")) {
            return "ファイルの大きさの上限を超えました";
        }
        if (e instanceof NotDirectoryException || s.contains("not a directory")) {
            return "途中のパスがフォルダではありません";
        }
        if (e instanceof NoSuchFileException || s.contains("no such file")
                || s.contains("cannot find the path") || s.contains("cannot find the file")
                || (e instanceof FileNotFoundException && s.isEmpty())) {
            return "ファイルかフォルダがありません";
        }
        return null;
    }
}

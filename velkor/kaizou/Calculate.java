package velkor.kaizou;

import java.io.File;
import java.io.FileNotFoundException;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.util.Arrays;
import java.util.concurrent.ThreadLocalRandom;
import java.util.regex.Pattern;

/**
 * Save image store: the whole save file in memory, one int (0..255) per byte, with relative
 * addressing over an area base and the general file utilities of the editor.
 *
 * Multi-byte values are little-endian. One- and two-byte reads are unsigned, the four-byte read
 * is signed; every write keeps only the low 8, 16 or 32 bits of its value. An access whose bytes
 * do not all lie inside the image throws an {@link IndexOutOfBoundsException} and changes nothing.
 */
public class Calculate {
    static final String READ_ERROR = "読み込みエラー";
    static final String WRITE_ERROR = "書き込みエラー";
    /** Length of the optional file header that is held apart from the image. */
    static final int MAX_DRIVE_HEAD = 500;
    /** Temporary files of a save of NAME are named ".NAME.HEX.tmp" beside it. */
    private static final String TEMP_SUFFIX = ".tmp";
    private static final Pattern TEMP_MIDDLE = Pattern.compile("[0-9a-f]{1,16}");

    public int[] data;
    public boolean isMaxDriveData = false;
    public int[] maxDriveHead;
    protected int sa = 0;
    protected boolean relative = false;
    protected boolean doprint = false;
    /** Why the last {@link #writeSaveData(String)} failed; null after one that succeeded. */
    public IOException lastWriteFailure;

    public Calculate() {
    }

    /**
     * Replaces the image with the file's bytes. A missing or unreadable file, or one that
     * {@link #readFile} refuses, prints "読み込みエラー" and leaves an empty image. Never throws.
     *
     * @return false when the read failed
     */
    public boolean readSaveData(String file) {
        try {
            return setImage(readFile(file));
        } catch (IOException e) {
            data = new int[0];
            System.out.println(READ_ERROR);
            return false;
        }
    }

    /**
     * The file's bytes, one int (0..255) each, without touching the store. Only a regular file
     * no longer than {@link #maxFileSize()} is read (see {@link #regularFileSize}); a folder is
     * refused as one. Bytes the file no longer delivers (it became shorter while read) read as 255.
     *
     * @throws RefusedFileException for a file that is not read at all, with the reason
     * @throws IOException when reading fails
     */
    public int[] readFile(String file) throws IOException {
        Path path;
        try {
            path = new File(file).toPath();
        } catch (InvalidPathException e) {
            throw new RefusedFileException("ファイル名が正しくありません", e);
        }
        if (Files.isDirectory(path)) {
            throw new RefusedFileException("フォルダです");
        }
        int len = regularFileSize(path, maxFileSize());
        int[] d = new int[len];
        try (InputStream in = Files.newInputStream(path)) {
            Arrays.fill(d, readInto(in, d, len), len, 255);
        }
        return d;
    }

    /**
     * The bytes of a regular file (see {@link #regularFileSize}), read no further than the size
     * it had when it was looked at; a file that became shorter meanwhile gives fewer bytes.
     */
    public static byte[] readRegularFile(Path path, long max) throws IOException {
        byte[] b = new byte[regularFileSize(path, max)];
        int n = 0;
        try (InputStream in = Files.newInputStream(path)) {
            for (int got; n < b.length && (got = in.read(b, n, b.length - n)) >= 0; ) {
                n += got;
            }
        }
        return n == b.length ? b : Arrays.copyOf(b, n);
    }

    /**
     * The size of a regular file (a symbolic link to one included) of at most {@code max} bytes.
     * Anything else is refused before it is opened, so reading it can neither block (a FIFO, a
     * device) nor run without end, and an over-size file before anything is allocated.
     *
     * @throws RefusedFileException for a file that is not to be read, with the reason
     */
    public static int regularFileSize(Path path, long max) throws IOException {
        BasicFileAttributes attrs = Files.readAttributes(path, BasicFileAttributes.class);
        if (!attrs.isRegularFile()) {
            throw new RefusedFileException("通常のファイルではありません");
        }
        if (attrs.size() > max) {
            throw new RefusedFileException("ファイルが大きすぎます(" + attrs.size() + "バイト、上限" + max
                    + "バイト)");
        }
        return (int) attrs.size();
    }

    /** Reads up to {@code count} bytes into d from index 0, each as 0..255; returns the number. */
    private static int readInto(InputStream in, int[] d, int count) throws IOException {
        byte[] buf = new byte[8192];
        int pos = 0;
        while (pos < count) {
            int n = in.read(buf, 0, Math.min(buf.length, count - pos));
            if (n < 0) {
                break;
            }
            for (int i = 0; i < n; i++) {
                d[pos++] = buf[i] & 0xFF;
            }
        }
        return pos;
    }

    /** The largest file {@link #readFile} reads; a subclass that knows its format narrows it. */
    public long maxFileSize() {
        return Integer.MAX_VALUE - 8;
    }

    /**
     * Makes the bytes of a file the image (with the MaxDrive header option on, the first 500
     * are held apart). A file too short for the header leaves an empty image.
     *
     * @return false when the file is too short for the header
     */
    public boolean setImage(int[] fileBytes) {
        if (!isMaxDriveData) {
            data = fileBytes;
            return true;
        }
        maxDriveHead = new int[MAX_DRIVE_HEAD];
        if (fileBytes.length < MAX_DRIVE_HEAD) {
            System.arraycopy(fileBytes, 0, maxDriveHead, 0, fileBytes.length);
            data = new int[0];
            System.out.println(READ_ERROR);
            return false;
        }
        System.arraycopy(fileBytes, 0, maxDriveHead, 0, MAX_DRIVE_HEAD);
        data = new int[fileBytes.length - MAX_DRIVE_HEAD];
        System.arraycopy(fileBytes, MAX_DRIVE_HEAD, data, 0, data.length);
        return true;
    }

    /**
     * Writes the image (after the held-apart header when that option is on) over the file. The
     * bytes go to a temporary file in the same folder, which is synced and then renamed over the
     * target, so the file holds either its old or its new content, never a part. On failure
     * "書き込みエラー" is printed and the file is left as it was.
     *
     * @return false when the write failed
     */
    public boolean writeSaveData(String file) {
        lastWriteFailure = null;
        if (data == null || (isMaxDriveData && maxDriveHead == null)) {
            System.out.println(WRITE_ERROR);
            lastWriteFailure = new IOException("no image");
            return false;
        }
        try {
            replaceContents(new File(file).toPath(),
                    isMaxDriveData ? lowBytes(maxDriveHead, data) : lowBytes(data));
            return true;
        } catch (IOException e) {
            lastWriteFailure = e;
        } catch (RuntimeException e) {
            lastWriteFailure = new IOException(e.toString(), e);
        }
        System.out.println(WRITE_ERROR);
        return false;
    }

    public int readData(int address) {
        int a = resolve(address, 1);
        int v = data[a];
        trace("Read>>", a, Integer.toHexString(v));
        return v;
    }

    public int readData2(int address) {
        int a = resolve(address, 2);
        int v = data[a] & 0xFF | (data[a + 1] & 0xFF) << 8;
        trace("Read2>>", a, Integer.toHexString(v));
        return v;
    }

    public long readData4(int address) {
        int a = resolve(address, 4);
        long v = data[a] & 0xFF | (data[a + 1] & 0xFF) << 8 | (data[a + 2] & 0xFF) << 16
                | (data[a + 3] & 0xFF) << 24;
        trace("Read4>>", a, Long.toHexString(v));
        return v;
    }

    public void writeData(int address, int d) {
        int a = resolve(address, 1);
        data[a] = d & 0xFF;
        trace("Write>>", a, Integer.toHexString(d & 0xFF));
    }

    public void writeData2(int address, int d) {
        int a = resolve(address, 2);
        data[a] = d & 0xFF;
        data[a + 1] = d >> 8 & 0xFF;
        trace("Write2>>", a, Integer.toHexString(d & 0xFFFF));
    }

    public void writeData4(int address, long da) {
        int a = resolve(address, 4);
        data[a] = (int) (da & 0xFF);
        data[a + 1] = (int) (da >> 8 & 0xFF);
        data[a + 2] = (int) (da >> 16 & 0xFF);
        data[a + 3] = (int) (da >> 24 & 0xFF);
        trace("Write4>>", a, Long.toHexString(da & 0xFFFFFFFFL));
    }

    public void setRelative(boolean flag) { relative = flag; }
    public void setSa(int sa) { this.sa = sa; }
    public int getSa() { return sa; }
    public void setDoPrint(boolean flag) { doprint = flag; }

    /** The image index an access of {@code width} bytes at {@code address} starts at. */
    private int resolve(int address, int width) {
        long a = relative ? (long) address + sa : address;
        int length = data == null ? 0 : data.length;
        if (a < 0 || a + width > length) {
            throw new ArrayIndexOutOfBoundsException("save image index " + a + " (+" + width
                    + ") outside 0.." + (length - 1));
        }
        return (int) a;
    }

    private void trace(String tag, int address, String hexValue) {
        if (doprint) {
            System.out.println(tag + Integer.toHexString(address).toUpperCase() + ":"
                    + hexValue.toUpperCase());
        }
    }

    /**
     * {@code length} bytes of the file from byte {@code start} on; positions past the end of the
     * file read as 255. A failure prints "読み込みエラー" and leaves the rest 0.
     */
    public static int[] readSaveData(String file, int start, int length) {
        int[] d = new int[length];
        try (RandomAccessFile in = new RandomAccessFile(file, "r")) {
            int have = (int) Math.max(0, Math.min(length, in.length() - start));
            int pos = 0;
            if (have > 0) {
                in.seek(start);
                pos = readInto(Channels.newInputStream(in.getChannel()), d, have);
            }
            Arrays.fill(d, pos, length, 255);
        } catch (IOException e) {
            System.out.println(READ_ERROR);
        }
        return d;
    }

    /**
     * Writes bits 0-7 of each element over the file, atomically like {@link #writeSaveData(String)}.
     *
     * @return false when the write failed ("書き込みエラー" is printed)
     */
    public static boolean writeSaveData(String file, int[] d) {
        return writeAtomically(file, lowBytes(d));
    }

    /** Bits 0-7 of every element of the sequences, one after the other. */
    private static byte[] lowBytes(int[]... parts) {
        int n = 0;
        for (int[] p : parts) {
            n += p.length;
        }
        byte[] bytes = new byte[n];
        int at = 0;
        for (int[] p : parts) {
            for (int v : p) {
                bytes[at++] = (byte) v;
            }
        }
        return bytes;
    }

    /** Replaces the file's contents (see {@link #replaceContents}); prints "書き込みエラー" on failure. */
    static boolean writeAtomically(String file, byte[] bytes) {
        try {
            replaceContents(new File(file).toPath(), bytes);
            return true;
        } catch (IOException | RuntimeException e) {
            System.out.println(WRITE_ERROR);
            return false;
        }
    }

    /**
     * Replaces the file's contents by {@code bytes}, prepared whole in memory beforehand.
     *
     * <p>Where it can be done, a temporary file beside the target is written, flushed to disk and
     * renamed over the target, so the file holds either its old or its new content, never a
     * part; the target's permissions carry over. Where it cannot (the folder may not be written,
     * or the file has more than one hard link, which a rename would split), the file is written
     * in place and flushed to disk. A symbolic link is followed, so the file it names is
     * replaced and the link stays a link; a link that names no file is refused, never replaced by
     * a regular file. A target that may not be written is refused as a plain write would refuse
     * it. Temporary files of earlier saves of the same file that were killed midway are removed.
     */
    public static void replaceContents(Path file, byte[] bytes) throws IOException {
        Path target = file.toAbsolutePath();
        boolean exists = Files.exists(target);
        if (!exists && Files.isSymbolicLink(target)) {
            throw new RefusedFileException("リンク先のファイルがありません: " + target);
        }
        if (exists) {
            target = target.toRealPath();
            if (!Files.isRegularFile(target)) {
                throw new RefusedFileException("通常のファイルではありません: " + target);
            }
            if (!Files.isWritable(target)) {
                throw new AccessDeniedException(target.toString());
            }
        }
        Path dir = target.getParent();
        String name = target.getFileName().toString();
        removeStaleTemporaries(dir, name);
        if (exists && (linkCount(target) > 1 || !Files.isWritable(dir))) {
            writeInPlace(target, bytes);
            return;
        }
        Path tmp;
        try {
            tmp = createTemp(dir, name);
        } catch (IOException noTemporary) {
            // Only a folder that refuses new files falls back to writing in place; any other
            // failure (a full disk, say) leaves the file as it is.
            if (!exists || Files.isWritable(dir)) {
                throw noTemporary;
            }
            writeInPlace(target, bytes);
            return;
        }
        renameIntoPlace(tmp, target, bytes, exists ? target : null);
    }

    /**
     * Writes the bytes to the temporary file, flushes them to disk and renames it to dest; the
     * temporary file is removed when any step fails. Permissions (and owner where allowed)
     * are taken from {@code like} unless it is null.
     */
    private static void renameIntoPlace(Path tmp, Path dest, byte[] bytes, Path like)
            throws IOException {
        try {
            if (like != null) {
                copyPermissions(like, tmp);
            }
            writeSynced(tmp, bytes);
            Files.move(tmp, dest, StandardCopyOption.ATOMIC_MOVE);
            tmp = null;
            syncDirectory(dest.getParent());
        } finally {
            deleteQuietly(tmp);
        }
    }

    /** Overwrites the file from its start, cuts it to the new length and flushes it to disk. */
    private static void writeInPlace(Path target, byte[] bytes) throws IOException {
        try (FileChannel ch = FileChannel.open(target, StandardOpenOption.WRITE)) {
            ByteBuffer b = ByteBuffer.wrap(bytes);
            long pos = 0;
            while (b.hasRemaining()) {
                pos += ch.write(b, pos);
            }
            ch.truncate(bytes.length);
            ch.force(true);
        }
    }

    private static void writeSynced(Path file, byte[] bytes) throws IOException {
        try (FileOutputStream out = new FileOutputStream(file.toFile())) {
            out.write(bytes);
            out.flush();
            out.getFD().sync();
        }
    }

    private static int linkCount(Path file) {
        try {
            Object n = Files.getAttribute(file, "unix:nlink");
            return n instanceof Integer ? (Integer) n : 1;
        } catch (IOException | RuntimeException notKnown) {
            return 1;
        }
    }

    private static void deleteQuietly(Path tmp) {
        if (tmp == null) {
            return;
        }
        try {
            Files.deleteIfExists(tmp);
        } catch (IOException | RuntimeException ignored) {
            // Nothing more can be done; the next save of the same file removes it.
        }
    }

    /** The start of the names of the temporary files that saves of {@code name} use. */
    private static String tempPrefix(String name) {
        // Keep the temporary name within the usual 255-character limit of a file name.
        return "." + (name.length() > 64 ? name.substring(0, 64) : name) + ".";
    }

    /** Whether {@code candidate} is a temporary file of a save of {@code name}. */
    static boolean isTemporaryOf(String candidate, String name) {
        String prefix = tempPrefix(name);
        if (!candidate.startsWith(prefix) || !candidate.endsWith(TEMP_SUFFIX)) {
            return false;
        }
        String middle = candidate.substring(prefix.length(), candidate.length() - TEMP_SUFFIX.length());
        return TEMP_MIDDLE.matcher(middle).matches();
    }

    /** Removes what saves of {@code name} that were killed midway left in {@code dir}. */
    private static void removeStaleTemporaries(Path dir, String name) {
        try (DirectoryStream<Path> s = Files.newDirectoryStream(dir,
                p -> isTemporaryOf(p.getFileName().toString(), name))) {
            for (Path p : s) {
                if (Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS)) {
                    deleteQuietly(p);
                }
            }
        } catch (IOException | RuntimeException ignored) {
            // A folder that cannot be listed keeps them; the save itself goes on.
        }
    }

    /** A new, empty file in {@code dir} with the permissions a plainly created file gets. */
    private static Path createTemp(Path dir, String name) throws IOException {
        for (int attempt = 0; ; attempt++) {
            String suffix = Long.toHexString(ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE);
            File f = new File(dir.toFile(), tempPrefix(name) + suffix + TEMP_SUFFIX);
            // createNewFile is exclusive and applies the umask like an ordinary new file.
            if (f.createNewFile()) {
                return f.toPath();
            }
            if (attempt >= 100) {
                throw new IOException("cannot create a temporary file in " + dir);
            }
        }
    }

    private static void copyPermissions(Path from, Path to) throws IOException {
        PosixFileAttributeView src = Files.getFileAttributeView(from, PosixFileAttributeView.class,
                LinkOption.NOFOLLOW_LINKS);
        PosixFileAttributeView dst = Files.getFileAttributeView(to, PosixFileAttributeView.class,
                LinkOption.NOFOLLOW_LINKS);
        if (src == null || dst == null) {
            return;
        }
        PosixFileAttributes attrs = src.readAttributes();
        dst.setPermissions(attrs.permissions());
        // Owner and group carry over where this process may set them (a user can give the
        // file only to a group of its own; only an administrator can change the owner).
        try {
            if (!attrs.group().equals(dst.readAttributes().group())) {
                dst.setGroup(attrs.group());
            }
            if (!attrs.owner().equals(dst.getOwner())) {
                dst.setOwner(attrs.owner());
            }
        } catch (IOException | RuntimeException notAllowed) {
            // The new content is saved all the same, owned by this user.
        }
    }

    /** Makes the rename itself durable where the platform allows syncing a folder. */
    private static void syncDirectory(Path dir) {
        try (FileChannel ch = FileChannel.open(dir, StandardOpenOption.READ)) {
            ch.force(true);
        } catch (IOException | RuntimeException ignored) {
            // Not supported everywhere (a folder cannot be opened this way on some systems).
        }
    }

    /** The sum of the elements from {@code start} to {@code end} (both inclusive). */
    public static long getSumUni(int[] d, int start, int end) {
        long sum = 0;
        for (long i = 0; i <= (long) end - start; i++) {
            int index = (int) (start + i);
            int v = d[index];
            if (v > 255) {
                System.out.println("データ補正:" + Integer.toHexString(index) + "h");
                v &= 0xFF;
            }
            sum += v;
        }
        return sum;
    }

    /** The sum of little-endian 16-bit words whose first element lies in start..end. */
    public static long getSumBi(int[] d, int start, int end) {
        long sum = 0;
        for (long i = 0; i <= (long) end - start; i += 2) {
            int index = (int) (start + i);
            sum += (d[index] & 0xFF) + 256 * (d[index + 1] & 0xFF);
        }
        return sum;
    }

    /**
     * The sum of little-endian signed 32-bit words whose first element lies in start..end; a
     * negative running sum is lifted by 2^36, so the low 32 bits are the unsigned sum mod 2^32.
     */
    public static long getSumTetra(int[] d, int start, int end) {
        long sum = 0;
        for (long i = 0; i <= (long) end - start; i += 4) {
            int index = (int) (start + i);
            int word = d[index] & 0xFF | (d[index + 1] & 0xFF) << 8 | (d[index + 2] & 0xFF) << 16
                    | (d[index + 3] & 0xFF) << 24;
            sum += word;
            if (sum < 0) {
                sum += 1L << 36;
            }
        }
        return sum;
    }

    /**
     * Copies {@code in} to {@code out}, or to the first free numbered name beside {@code out}
     * when it exists (see {@link #backupTo}). I/O failures reach the caller.
     *
     * @return true once the copy is written
     */
    public static boolean backup(String in, String out) throws IOException {
        backupTo(in, out);
        return true;
    }

    /**
     * Copies {@code in} to {@code out}, or to the first free numbered name beside {@code out}
     * when it exists (the name #1000 is overwritten once every lower one is taken). The copy is
     * written to a temporary file, flushed to disk and renamed to its name, so a numbered file
     * is always a whole copy: a failure (a full disk, a kill) leaves none behind. A missing
     * {@code in} creates nothing; only a regular file is copied.
     *
     * @return the path of the copy actually written
     */
    public static String backupTo(String in, String out) throws IOException {
        if (new File(out).exists()) {
            out = makeDifferentNameFile(out);
        }
        File inFile = new File(in);
        if (!inFile.exists()) {
            throw new FileNotFoundException(in);
        }
        Path src = inFile.toPath();
        byte[] bytes;
        try {
            bytes = readRegularFile(src, Integer.MAX_VALUE - 8);
        } catch (RefusedFileException e) {
            // The console line names the file the backup was refused for.
            throw new RefusedFileException(e.getMessage() + ": " + in, e);
        }
        Path dest = new File(out).toPath().toAbsolutePath();
        Path dir = dest.getParent();
        // The temporary copy is named after the file it copies, so that the next save or
        // backup of that file removes it should this one be killed.
        String tempName = src.toAbsolutePath().getParent().equals(dir)
                ? src.getFileName().toString() : dest.getFileName().toString();
        removeStaleTemporaries(dir, tempName);
        renameIntoPlace(createTemp(dir, tempName), dest, bytes, null);
        return out;
    }

    /**
     * The path itself when it does not exist, else the first free name "base#NNN.ext" in its
     * folder: base is the name up to its first ".", ext the name from its last "." on (a name
     * without "." keeps the whole name as base). The candidate #1000 is not tested.
     */
    public static String makeDifferentNameFile(String outfile) {
        File f = new File(outfile);
        if (!f.exists()) {
            return outfile;
        }
        String name = f.getName();
        String parent = f.getParent();
        String base;
        String ext;
        int first = name.indexOf('.');
        if (first < 0) {
            base = name;
            ext = "";
        } else {
            base = name.substring(0, first);
            ext = name.substring(name.lastIndexOf('.'));
        }
        String dir;
        if (parent == null) {
            dir = "";
        } else if (parent.endsWith("/") || parent.endsWith(File.separator)) {
            dir = parent;
        } else {
            dir = parent + "/";
        }
        for (int count = 1; ; count++) {
            String candidate = dir + base + "#" + keta(3, Integer.toString(count)) + ext;
            if (count >= 1000 || !new File(candidate).exists()) {
                return candidate;
            }
        }
    }

    /** {@code numS} with "0" put in front until it is {@code k} characters long. */
    public static String keta(int k, String numS) {
        StringBuilder sb = new StringBuilder();
        for (int i = numS.length(); i < k; i++) {
            sb.append('0');
        }
        return sb.append(numS).toString();
    }
}

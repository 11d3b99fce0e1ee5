package velkor.kaizou;

import java.io.BufferedInputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.RandomAccessFile;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.util.concurrent.ThreadLocalRandom;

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

    public int[] data;
    public boolean isMaxDriveData = false;
    public int[] maxDriveHead;
    protected int sa = 0;
    protected boolean relative = false;
    protected boolean doprint = false;

    public Calculate() {
    }

    /**
     * Replaces the image with the file's bytes. A missing or unreadable file prints
     * "読み込みエラー"; the image then keeps what was read and the rest is 0. Never throws.
     *
     * @return false when the read failed
     */
    public boolean readSaveData(String file) {
        File f = new File(file);
        long length = f.length();
        if (length > Integer.MAX_VALUE - 8) {
            data = new int[0];
            System.out.println(READ_ERROR);
            return false;
        }
        int len = (int) length;
        data = new int[len];
        boolean ok = true;
        try (InputStream in = new BufferedInputStream(new FileInputStream(f))) {
            byte[] buf = new byte[8192];
            int pos = 0;
            while (pos < len) {
                int n = in.read(buf, 0, Math.min(buf.length, len - pos));
                if (n < 0) {
                    break;
                }
                for (int i = 0; i < n; i++) {
                    data[pos++] = buf[i] & 0xFF;
                }
            }
            // The file became shorter after its length was taken: missing bytes read as 255.
            while (pos < len) {
                data[pos++] = 255;
            }
        } catch (IOException e) {
            System.out.println(READ_ERROR);
            ok = false;
        }
        if (isMaxDriveData) {
            maxDriveHead = new int[MAX_DRIVE_HEAD];
            if (data.length < MAX_DRIVE_HEAD) {
                // No room for the header: keep what there is of it and leave no image.
                System.arraycopy(data, 0, maxDriveHead, 0, data.length);
                data = new int[0];
                if (ok) {
                    System.out.println(READ_ERROR);
                }
                return false;
            }
            System.arraycopy(data, 0, maxDriveHead, 0, MAX_DRIVE_HEAD);
            int[] rest = new int[data.length - MAX_DRIVE_HEAD];
            System.arraycopy(data, MAX_DRIVE_HEAD, rest, 0, rest.length);
            data = rest;
        }
        return ok;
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
        if (data == null || (isMaxDriveData && maxDriveHead == null)) {
            System.out.println(WRITE_ERROR);
            return false;
        }
        int head = isMaxDriveData ? maxDriveHead.length : 0;
        byte[] bytes = new byte[head + data.length];
        for (int i = 0; i < head; i++) {
            bytes[i] = (byte) maxDriveHead[i];
        }
        for (int i = 0; i < data.length; i++) {
            bytes[head + i] = (byte) data[i];
        }
        return writeAtomically(file, bytes);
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
            long have = Math.max(0, Math.min(length, in.length() - start));
            int pos = 0;
            if (have > 0) {
                in.seek(start);
                byte[] buf = new byte[8192];
                while (pos < have) {
                    int n = in.read(buf, 0, (int) Math.min(buf.length, have - pos));
                    if (n < 0) {
                        break;
                    }
                    for (int i = 0; i < n; i++) {
                        d[pos++] = buf[i] & 0xFF;
                    }
                }
            }
            while (pos < length) {
                d[pos++] = 255;
            }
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
        byte[] bytes = new byte[d.length];
        for (int i = 0; i < d.length; i++) {
            bytes[i] = (byte) d[i];
        }
        return writeAtomically(file, bytes);
    }

    /**
     * Replaces the file's contents by {@code bytes}: a temporary file beside it is written,
     * flushed to disk and renamed over the target; the target's permissions carry over. A
     * symbolic link is followed, so the file it names is replaced and the link stays. A target
     * that may not be written is refused as it would be by a plain write.
     */
    static boolean writeAtomically(String file, byte[] bytes) {
        Path tmp = null;
        try {
            Path target = new File(file).toPath().toAbsolutePath();
            boolean exists = Files.exists(target);
            if (exists) {
                target = target.toRealPath();
                if (!Files.isRegularFile(target) || !Files.isWritable(target)) {
                    throw new IOException("not a writable file: " + target);
                }
            }
            Path dir = target.getParent();
            tmp = createTemp(dir, target.getFileName().toString());
            if (exists) {
                copyPermissions(target, tmp);
            }
            try (FileOutputStream out = new FileOutputStream(tmp.toFile())) {
                out.write(bytes);
                out.flush();
                out.getFD().sync();
            }
            Files.move(tmp, target, StandardCopyOption.ATOMIC_MOVE);
            tmp = null;
            syncDirectory(dir);
            return true;
        } catch (IOException | RuntimeException e) {
            System.out.println(WRITE_ERROR);
            return false;
        } finally {
            if (tmp != null) {
                try {
                    Files.deleteIfExists(tmp);
                } catch (IOException | RuntimeException ignored) {
                    // Nothing more can be done; the target itself was not touched.
                }
            }
        }
    }

    /** A new, empty file in {@code dir} with the permissions a plainly created file gets. */
    private static Path createTemp(Path dir, String name) throws IOException {
        // Keep the temporary name within the usual 255-character limit of a file name.
        if (name.length() > 64) {
            name = name.substring(0, 64);
        }
        for (int attempt = 0; ; attempt++) {
            String suffix = Long.toHexString(ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE);
            File f = new File(dir.toFile(), "." + name + "." + suffix + ".tmp");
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
     * when it exists. A missing {@code in} creates nothing. I/O failures reach the caller.
     *
     * @return true once the copy is written
     */
    public static boolean backup(String in, String out) throws IOException {
        if (new File(out).exists()) {
            out = makeDifferentNameFile(out);
        }
        File inFile = new File(in);
        try (InputStream is = new FileInputStream(inFile);
             OutputStream os = new FileOutputStream(out)) {
            long length = inFile.length();
            if (length > Integer.MAX_VALUE - 8) {
                throw new IOException("file too large to copy: " + in);
            }
            byte[] buf = new byte[(int) length];
            int n = 0;
            while (n < buf.length) {
                int r = is.read(buf, n, buf.length - n);
                if (r < 0) {
                    break;
                }
                n += r;
            }
            is.close();
            os.write(buf, 0, n);
        }
        return true;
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

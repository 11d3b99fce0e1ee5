package velkor.save;

import java.nio.charset.Charset;
import java.util.Arrays;

/**
 * Names as a save area stores them: one byte per character in windows-31j (the code page the
 * save format comes from, used on every platform so a save reads the same everywhere), ended by
 * the byte 0x40.
 */
public final class SaveNames {
    public static final Charset CHARSET = Charset.isSupported("windows-31j")
            ? Charset.forName("windows-31j") : Charset.defaultCharset();
    public static final int TERMINATOR = 0x40;

    private SaveNames() {
    }

    /** The name bytes from area offset {@code at}: up to the terminator, at most {@code max}. */
    public static byte[] read(SaveArea main, int at, int max) {
        byte[] b = new byte[max];
        int n = 0;
        while (n < max) {
            int v = main.readData1(at + n);
            if (v == TERMINATOR) {
                break;
            }
            b[n++] = (byte) v;
        }
        return Arrays.copyOf(b, n);
    }

    public static String decode(byte[] b) {
        return new String(b, CHARSET);
    }

    /**
     * Stores {@code name} from area offset {@code at} with the terminator after it. A name that
     * cannot be stored in at most {@code max} bytes (see {@link #encode}) is refused and nothing
     * is written.
     */
    public static void write(SaveArea main, int at, String name, int max) throws Refusal {
        byte[] b = check(name, max);
        for (int i = 0; i < b.length; i++) {
            main.writeData1(at + i, b[i] & 0xFF);
        }
        main.writeData1(at + b.length, TERMINATOR);
    }

    /** The stored bytes of a name, or the refusal the panels show for it. */
    public static byte[] check(String name, int max) throws Refusal {
        byte[] b = encode(name, max);
        if (b == null) {
            throw new Refusal("パイロット名", "名前の指定が不正です(" + name + ")");
        }
        return b;
    }

    /**
     * The stored bytes of a name, or null when it cannot be stored: more than max bytes, a
     * character that takes more than one byte or that the code page lacks (it would be
     * stored as '?'), or '@', whose byte is the terminator and would cut the name short.
     */
    public static byte[] encode(String n, int max) {
        if (!CHARSET.newEncoder().canEncode(n) || n.indexOf('@') >= 0) {
            return null;
        }
        byte[] b = n.getBytes(CHARSET);
        if (b.length > max || b.length != n.length()) {
            return null;
        }
        return b;
    }
}

package velkor.kaizou;

import java.io.BufferedReader;
import java.io.File;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.StringReader;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Pattern;

/**
 * One item catalog read from one text file, with per-entry counts and sold flags.
 *
 * A catalog line is "code name [more fields]": the code in hexadecimal (optional minus, no
 * prefix, within 32 bits), fields separated by every space, tab and comma, "//" starting a
 * comment. Lines that do not fit are skipped without a message. The file is read as UTF-8 when
 * it is valid UTF-8 (a byte order mark is skipped), otherwise as windows-31j. Only a regular
 * file of at most 1 MiB is read.
 */
public class Items {
    private static final Pattern SEPARATOR = Pattern.compile(" |\t|,");
    private static final Pattern HEX = Pattern.compile("-?[0-9a-fA-F]+");
    private static final String NOT_FOUND = "該当なし";
    /** The largest catalog file read: far more than any catalog of a few thousand lines. */
    public static final long MAX_FILE = 1L << 20;

    private int[] nums = new int[0];
    private String[] names = new String[0];
    private int[] kosu = new int[0];
    private boolean[] sell = new boolean[0];

    /** An empty catalog: every name falls back, every code lookup gives -1. */
    public Items() {
    }

    /**
     * Reads the catalog from {@code itemFile}.
     *
     * @throws FileNotFoundException (without message) when the file does not exist
     */
    public Items(String itemFile) throws IOException {
        if (!readItemFile(itemFile)) {
            throw new FileNotFoundException();
        }
    }

    /**
     * Replaces every entry by those of the file, with all counts 0 and all flags clear.
     *
     * @return false, changing nothing, when the file does not exist
     */
    public boolean readItemFile(String itemFile) throws IOException {
        File f = new File(itemFile);
        if (!f.exists()) {
            return false;
        }
        // Only a regular file of sensible size: a FIFO or a device would block or never end.
        String text = decode(Calculate.readRegularFile(f.toPath(), MAX_FILE));
        List<Integer> codes = new ArrayList<Integer>();
        List<String> texts = new ArrayList<String>();
        BufferedReader in = new BufferedReader(new StringReader(text));
        for (String line = in.readLine(); line != null; line = in.readLine()) {
            int comment = line.indexOf("//");
            if (comment >= 0) {
                line = line.substring(0, comment);
            }
            String[] fields = SEPARATOR.split(line);
            if (fields.length < 2 || !HEX.matcher(fields[0]).matches()) {
                continue;
            }
            int code;
            try {
                code = Integer.parseInt(fields[0], 16);
            } catch (NumberFormatException outOfRange) {
                continue;
            }
            codes.add(code);
            texts.add(fields[1]);
        }
        int n = codes.size();
        nums = new int[n];
        names = texts.toArray(new String[n]);
        for (int i = 0; i < n; i++) {
            nums[i] = codes.get(i);
        }
        kosu = new int[n];
        sell = new boolean[n];
        return true;
    }

    /** UTF-8 when the bytes are valid UTF-8 (byte order mark dropped), else windows-31j. */
    static String decode(byte[] bytes) {
        int skip = bytes.length >= 3 && (bytes[0] & 0xFF) == 0xEF && (bytes[1] & 0xFF) == 0xBB
                && (bytes[2] & 0xFF) == 0xBF ? 3 : 0;
        ByteBuffer buf = ByteBuffer.wrap(bytes, skip, bytes.length - skip);
        try {
            return StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(buf).toString();
        } catch (CharacterCodingException notUtf8) {
            Charset sjis = Charset.isSupported("windows-31j")
                    ? Charset.forName("windows-31j") : Charset.defaultCharset();
            return new String(bytes, sjis);
        }
    }

    /** The name of the first entry with code {@code num}, else "該当なし" and the code in hex. */
    public String getItemName(int num) {
        for (int i = 0; i < nums.length; i++) {
            if (nums[i] == num) {
                return names[i];
            }
        }
        return NOT_FOUND + Integer.toHexString(num).toUpperCase();
    }

    /** The code of the last entry named exactly {@code name}; -1 when there is none. */
    public int getItemNum(String name) {
        int i = lastIndexOf(name);
        return i < 0 ? -1 : nums[i];
    }

    /** The index of the last entry named exactly {@code name}; -1 when there is none. */
    public int lastIndexOf(String name) {
        for (int i = names.length - 1; i >= 0; i--) {
            if (names[i].equals(name)) {
                return i;
            }
        }
        return -1;
    }

    /** Adds {@code sa} to every code. */
    public void setNumsSa(int sa) {
        for (int i = 0; i < nums.length; i++) {
            nums[i] += sa;
        }
    }

    /** Replaces the counts by a copy of {@code k}, whatever its length. */
    public void setKosu(int[] k) {
        kosu = k.clone();
    }

    /**
     * Sets entry {@code i}'s count and sold flag from its count byte: above 99 the flag is set
     * and the count is the byte less 128, otherwise the flag is clear and the byte is the count.
     */
    public void setKosu(int i, int k) {
        if (k > 99) {
            kosu[i] = k - 128;
            sell[i] = true;
        } else {
            kosu[i] = k;
            sell[i] = false;
        }
    }

    public boolean isSold(int i) { return sell[i]; }
    public int getKosu(int i) { return kosu[i]; }
    public int size() { return nums.length; }
    public String[] getItemNames() { return names; }
    public int[] getItemNums() { return nums; }
}

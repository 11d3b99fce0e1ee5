package velkor.save;

import java.util.regex.Pattern;
import velkor.ItemManager;

/**
 * How the editor shows the values of a save area and which texts it accepts for them, shared by
 * the panels and the save tool so that both store and refuse exactly the same. Nothing here
 * touches the user interface.
 */
public final class FieldRules {
    private FieldRules() {
    }

    /** The time text of a stored play time (1/60 second units): h:mm:ss, frames dropped. */
    public static String timeText(int v) {
        int s = v / 60;
        int m = s / 60;
        int sec = s - 60 * m;
        int h = m / 60;
        int min = m - 60 * h;
        return twoDigits(h) + ":" + twoDigits(min) + ":" + twoDigits(sec);
    }

    /** {@code t} in decimal with a "0" in front when it is below 10. */
    public static String twoDigits(int t) {
        return t < 10 ? "0" + t : String.valueOf(t);
    }

    /** The largest play time a save holds, in seconds: the signed 32-bit limit in 1/60 s. */
    public static final int MAX_TIME_SECONDS = Integer.MAX_VALUE / 60;
    /** Value ranges of the editable numbers (both ends included). */
    public static final long MONEY_MIN = Integer.MIN_VALUE;
    public static final long MONEY_MAX = Integer.MAX_VALUE;
    public static final long LOCATION_MAX = 0xFF;
    public static final long EXPERIENCE_MAX = 0xFFFF;
    /** An inventory count as the user gives it (the bulk count's 0 to 99). */
    public static final long COUNT_MAX = 99;

    private static final Pattern DECIMAL = Pattern.compile("[+-]?[0-9]{1,19}");

    /**
     * The stored form of a time text: three pieces h:m:s (minutes and seconds carry over), in
     * 1/60 seconds; the result is always a multiple of 60. A time below 0:00:00 or above what
     * 32 bits hold is refused with the range.
     */
    public static int parseTime(String text) throws Refusal {
        String[] p = ascii(text).split(":");
        if (p.length != 3) {
            throw new Refusal("時間", "書式が正しくありません");
        }
        Long h = parseLong(p[0]);
        Long m = parseLong(p[1]);
        Long s = parseLong(p[2]);
        if (h == null || m == null || s == null) {
            throw new Refusal("時間", "書式が正しくありません(" + text + ")");
        }
        // Each piece is below 10^19, so pieces past the limit are caught before the sum can overflow.
        long limit = MAX_TIME_SECONDS;
        boolean fits = h >= 0 && m >= 0 && s >= 0 && h <= limit && m <= limit && s <= limit
                && (h * 60 + m) * 60 + s <= limit;
        if (!fits) {
            throw new Refusal("時間", "時間の値が正しくありません(" + text + "): 00:00:00～"
                    + timeText(MAX_TIME_SECONDS * 60) + "の範囲で入力してください");
        }
        return (int) (((h * 60 + m) * 60 + s) * 60);
    }

    /**
     * A decimal integer in the signed 32-bit range, surrounding blanks ignored; else null.
     * Full-width digits and signs count as their ASCII forms (see {@link #ascii}).
     */
    public static Integer parseInt(String text) {
        Long v = parseLong(text);
        return v != null && v >= Integer.MIN_VALUE && v <= Integer.MAX_VALUE
                ? Integer.valueOf((int) (long) v) : null;
    }

    /** A decimal integer of at most 19 digits, surrounding blanks ignored; else null. */
    public static Long parseLong(String text) {
        String t = ascii(text).trim();
        if (!DECIMAL.matcher(t).matches()) {
            return null;
        }
        try {
            return Long.valueOf(t);
        } catch (NumberFormatException outOfRange) {
            return null;
        }
    }

    /**
     * The text with the full-width digits, plus, minus and colon that a Japanese input method
     * types replaced by their ASCII forms, and the ideographic space by a blank. Digits of
     * other scripts stay as they are, so they are refused like any other character.
     */
    public static String ascii(String text) {
        StringBuilder sb = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char ch = text.charAt(i);
            if (ch >= '\uFF10' && ch <= '\uFF19') {
                ch = (char) ('0' + (ch - '\uFF10'));
            } else if (ch == '\uFF0B') {
                ch = '+';
            } else if (ch == '\uFF0D' || ch == '\u2212') {
                ch = '-';
            } else if (ch == '\uFF1A') {
                ch = ':';
            } else if (ch == '\u3000') {
                ch = ' ';
            }
            sb.append(ch);
        }
        return sb.toString();
    }

    /** The value of a text when it is a decimal integer from min to max; else null. */
    public static Integer inRange(String text, long min, long max) {
        Long v = parseLong(text);
        return v != null && v >= min && v <= max ? Integer.valueOf((int) (long) v) : null;
    }

    /**
     * A decimal integer from min to max, refused otherwise under the box title {@code title}
     * with the field's label, the text and the range.
     */
    public static int parseValue(String title, String label, String text, long min, long max)
            throws Refusal {
        Integer v = inRange(text, min, max);
        if (v == null) {
            throw new Refusal(title, label + "の値が正しくありません(" + text + "): " + min + "～" + max
                    + "の整数を入力してください");
        }
        return v.intValue();
    }

    /**
     * Whether a count and sold flag make a count byte that reads back as the same count and
     * flag: 0 to 99 without the flag, -28 to 127 with it (the byte less 128).
     */
    public static boolean countStorable(int count, boolean sold) {
        int b = ItemManager.countByte(count, sold);
        return b >= 0 && b <= 0xFF && ItemManager.countOf(b) == count && ItemManager.isSold(b) == sold;
    }

    /** Money: a signed 32-bit decimal integer. */
    public static int parseMoney(String text) throws Refusal {
        return parseValue("Money", "Money", text, MONEY_MIN, MONEY_MAX);
    }

    /** The location: one byte, 0 to 255. */
    public static int parseLocation(String text) throws Refusal {
        return parseValue("現在地", "現在地", text, 0, LOCATION_MAX);
    }

    /** An experience value: 16 bits, 0 to 65535. */
    public static int parseExperience(String label, String text) throws Refusal {
        return parseValue("経験値", label, text, 0, EXPERIENCE_MAX);
    }

    /** An inventory count as the user gives it: 0 to 99. */
    public static int parseCount(String text) throws Refusal {
        return parseValue("個数", "個数", text, 0, COUNT_MAX);
    }
}

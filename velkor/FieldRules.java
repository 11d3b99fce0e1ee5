package velkor;

/**
 * How the editor shows the values of a save area and which texts it accepts for them, shared by
 * the panels and the save tool so that both store and refuse exactly the same. Nothing here
 * touches the user interface.
 */
final class FieldRules {
    /** Skill labels by code. Codes 28 to 31 share a label but stay four codes. */
    static final String[] SKILLS = {
        "なし", "Stun Lv.1", "Stan Lv.2", "Stan Lv.3", "Double Lv.1", "Double Lv.2",
        "Double Lv.3", "Last Stan", "Last Double", "Last Duel", "Duel Lv.1", "Duel Lv.2",
        "Duel Lv.3", "Switch Lv.1", "Switch Lv.2", "Switch Lv.3", "Speed Lv.1", "Speed Lv.2",
        "Speed Lv.3", "Guide Lv.1", "Guide Lv.2", "Guide Lv.3", "Last Switch", "Last Speed",
        "Last Guide", "Last First", "Branch Lv.2", "Branch Lv.3", "Cross count.L(バグ?)",
        "Cross count.L(バグ?)", "Cross count.L(バグ?)", "Cross count.L(バグ?)", "First Lv.1",
        "First Lv.2", "First Lv.3"
    };
    /** Colour labels by code. */
    static final String[] COLORS = {
        "WHITE 0", "GREEN 0", "RED 0", "BLUE 0", "GRAY 0", "BROWN 0", "BLACK 0", "PURPLE 0",
        "GRAY 1", "PURPLE 1", "BLUE 1", "RED 1", "GREEN 1", "YELLOW 0", "BROWN 1", "PINK 0",
        "GREEN 2", "FRESH 0", "BROWN 2", "FRESH 1", "GREEN 3", "GRAY 2", "GREEN 4", "BROWN 3",
        "BLUE 2", "YELLOW 1", "GREEN 5", "PURPLE 2", "GRAY 3", "PURPLE 3", "BLACK 1", "BLUE 3",
        "YELLOW 2", "ORANGE 0", "BLUE 4", "YELLOW 3", "BLACK 2", "PINK 1", "RED 2", "GREEN 6"
    };

    private FieldRules() {
    }

    /** The time text of a stored play time (1/60 second units): h:mm:ss, frames dropped. */
    static String timeText(int v) {
        int s = v / 60;
        int m = s / 60;
        int sec = s - 60 * m;
        int h = m / 60;
        int min = m - 60 * h;
        return twoDigits(h) + ":" + twoDigits(min) + ":" + twoDigits(sec);
    }

    /** {@code t} in decimal with a "0" in front when it is below 10. */
    static String twoDigits(int t) {
        return t < 10 ? "0" + t : String.valueOf(t);
    }

    /**
     * The stored form of a time text: three pieces h:m:s (minutes and seconds carry over), in
     * 1/60 seconds, keeping the low 32 bits; the result is always a multiple of 60.
     */
    static int parseTime(String text) throws Refusal {
        String[] p = text.split(":");
        if (p.length != 3) {
            throw new Refusal("時間", "書式が正しくありません");
        }
        Integer h = parseInt(p[0]);
        Integer m = parseInt(p[1]);
        Integer s = parseInt(p[2]);
        if (h == null || m == null || s == null) {
            throw new Refusal("時間", "書式が正しくありません(" + text + ")");
        }
        return ((h.intValue() * 60 + m.intValue()) * 60 + s.intValue()) * 60;
    }

    /** A decimal integer in the signed 32-bit range, surrounding blanks ignored; else null. */
    static Integer parseInt(String text) {
        try {
            return Integer.valueOf(text.trim());
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /** Money or location: a decimal integer, refused under the field's label otherwise. */
    static int parseValue(String label, String text) throws Refusal {
        Integer v = parseInt(text);
        if (v == null) {
            throw new Refusal(label, label + "の値が正しくありません(" + text + ")");
        }
        return v.intValue();
    }

    /** An experience value: a decimal integer, of which the low 16 bits are stored. */
    static int parseExperience(String label, String text) throws Refusal {
        Integer v = parseInt(text);
        if (v == null) {
            throw new Refusal("経験値", label + "の指定が不正です(" + text + ")");
        }
        return v.intValue() & 0xFFFF;
    }
}

package velkor.save;

/**
 * Where the fields the editor shows lie in a save area (area offsets), how large their records
 * are, how many slots and how long names may be, and the labels the window gives them. The
 * panels, the rules and the save tool all read them from here.
 */
public final class SaveLayout {
    // ---- basic information ----

    public static final int TIME = 108;
    public static final int MONEY = 112;
    public static final int MISSION = 122;
    public static final int LOCATION = 101;
    /** The basic information fields' labels, in the panel's order: time, money, mission, location. */
    public static final String[] BASIC_LABELS = {"Time", "Money", "Mission", "現在地"};

    // ---- pilots ----

    public static final int PILOTS = 18;
    public static final int PILOT_RECORDS = 3200;
    public static final int PILOT_RECORD_SIZE = 52;
    /** Pilot record offsets: four 16-bit experience values, five skill codes, the away byte (1). */
    public static final int EXPERIENCE = 32;
    public static final int SKILL = 40;
    public static final int OUT_OF_GAME = 46;
    public static final String[] EXPERIENCE_LABELS = {"Fight", "Short", "Long", "Agility"};
    public static final int SKILL_SLOTS = 5;
    /** The main character's name, stored apart from the records: read up to 9 bytes, written up to 8. */
    public static final int MAIN_NAME = 1958;
    public static final int MAIN_NAME_MAX = 9;
    public static final int MAIN_NAME_WRITE_MAX = 8;
    /** Skill labels by code. Codes 28 to 31 share a label but stay four codes. */
    public static final String[] SKILLS = {
        "なし", "Stun Lv.1", "Stan Lv.2", "Stan Lv.3", "Double Lv.1", "Double Lv.2",
        "Double Lv.3", "Last Stan", "Last Double", "Last Duel", "Duel Lv.1", "Duel Lv.2",
        "Duel Lv.3", "Switch Lv.1", "Switch Lv.2", "Switch Lv.3", "Speed Lv.1", "Speed Lv.2",
        "Speed Lv.3", "Guide Lv.1", "Guide Lv.2", "Guide Lv.3", "Last Switch", "Last Speed",
        "Last Guide", "Last First", "Branch Lv.2", "Branch Lv.3", "Cross count.L(バグ?)",
        "Cross count.L(バグ?)", "Cross count.L(バグ?)", "Cross count.L(バグ?)", "First Lv.1",
        "First Lv.2", "First Lv.3"
    };

    // ---- machines ----

    public static final int MACHINES = 18;
    public static final int MACHINE_RECORDS = 2264;
    public static final int MACHINE_RECORD_SIZE = 52;
    /** Machine record offsets: the colour code, the eight 16-bit item slots, the eleven equipment slots. */
    public static final int COLOR = 6;
    public static final int ITEMS = 10;
    public static final int EQUIPMENT = 28;
    public static final int ITEM_SLOTS = 8;
    public static final int EQUIPMENT_SLOTS = 11;
    /** Machine names, one entry of 16 bytes each: read up to 10 bytes, written up to 7. */
    public static final int MACHINE_NAMES = 1975;
    public static final int MACHINE_NAME_SIZE = 16;
    public static final int MACHINE_NAME_MAX = 10;
    public static final int MACHINE_NAME_WRITE_MAX = 7;
    public static final String[] SLOT_LABELS = {
        "Body", "L.Arm", "R.Arm", "Legs", "Legs2(?)", "Grip L", "Grip R",
        "Shoulder L", "Shoulder R", "Computer", "B.Pack"
    };
    /** Added to a stored equipment value before the lookup: right-hand parts are code + 1. */
    public static final int[] SLOT_ADJUST = {0, 0, -1, 0, -1, 0, -1, 0, -1, 0, 0};
    /** Colour labels by code. */
    public static final String[] COLORS = {
        "WHITE 0", "GREEN 0", "RED 0", "BLUE 0", "GRAY 0", "BROWN 0", "BLACK 0", "PURPLE 0",
        "GRAY 1", "PURPLE 1", "BLUE 1", "RED 1", "GREEN 1", "YELLOW 0", "BROWN 1", "PINK 0",
        "GREEN 2", "FRESH 0", "BROWN 2", "FRESH 1", "GREEN 3", "GRAY 2", "GREEN 4", "BROWN 3",
        "BLUE 2", "YELLOW 1", "GREEN 5", "PURPLE 2", "GRAY 3", "PURPLE 3", "BLACK 1", "BLUE 3",
        "YELLOW 2", "ORANGE 0", "BLUE 4", "YELLOW 3", "BLACK 2", "PINK 1", "RED 2", "GREEN 6"
    };

    // ---- inventory ----

    /** Area offset of the count byte of item code 0. */
    public static final int COUNTS = 699;
    /** The highest item code with a count byte (area offset 1815). */
    public static final int LAST_CODE = 1116;

    private SaveLayout() {
    }

    /** Area offset of pilot record i. */
    public static int pilotRecord(int i) {
        return PILOT_RECORDS + PILOT_RECORD_SIZE * i;
    }

    /** Area offset of machine record i. */
    public static int machineRecord(int i) {
        return MACHINE_RECORDS + MACHINE_RECORD_SIZE * i;
    }

    /** Area offset of machine i's name entry. */
    public static int machineName(int i) {
        return MACHINE_NAMES + MACHINE_NAME_SIZE * i;
    }
}

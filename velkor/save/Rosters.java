package velkor.save;

/**
 * Reading the two rosters of a save area as the lists show them: which pilots are there, the
 * main character's name, how many machines there are and their names.
 */
public final class Rosters {
    /** The label of a position that holds nobody. */
    public static final String NONE = "なし";
    public static final int EMPTY = -1;
    public static final int AWAY = 0;
    public static final int PRESENT = 1;

    private Rosters() {
    }

    /** EMPTY when the record's first byte is 0, else AWAY when byte 46 is 1, else PRESENT. */
    public static int pilotStatus(SaveArea a, int i) {
        if (a.readData1(SaveLayout.pilotRecord(i)) == 0) {
            return EMPTY;
        }
        return isOutOfGame(a, i) ? AWAY : PRESENT;
    }

    public static boolean isOutOfGame(SaveArea a, int i) {
        int record = SaveLayout.pilotRecord(i);
        return a.readData1(record + SaveLayout.OUT_OF_GAME) == 1;
    }

    /** The main character's name: up to 9 bytes from offset 1958, or up to the byte 0x40. */
    public static String mainCharacterName(SaveArea a) {
        return SaveNames.decode(SaveNames.read(a, SaveLayout.MAIN_NAME, SaveLayout.MAIN_NAME_MAX));
    }

    /** The number of machines: records up to the first whose presence byte is 0 or 255. */
    public static int machineCount(SaveArea a) {
        int n = 0;
        while (n < SaveLayout.MACHINES) {
            int presence = a.readData1(SaveLayout.machineRecord(n));
            if (presence == 0 || presence == 255) {
                break;
            }
            n++;
        }
        return n;
    }

    /** The name in entry index: up to 10 bytes or the byte 0x40; a first byte 0xFF is none. */
    public static String machineName(SaveArea a, int index) {
        byte[] b = SaveNames.read(a, SaveLayout.machineName(index),
                SaveLayout.MACHINE_NAME_MAX);
        if (b.length > 0 && (b[0] & 0xFF) == 0xFF) {
            return NONE;
        }
        return SaveNames.decode(b);
    }
}

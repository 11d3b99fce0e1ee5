package velkor;

/**
 * Reading the two rosters of a save area as the lists show them: which pilots are there, the
 * main character's name, how many machines there are and their names.
 */
final class Rosters {
    /** The label of a position that holds nobody. */
    static final String NONE = "なし";
    static final int EMPTY = -1;
    static final int AWAY = 0;
    static final int PRESENT = 1;

    private Rosters() {
    }

    /** EMPTY when the record's first byte is 0, else AWAY when byte 46 is 1, else PRESENT. */
    static int pilotStatus(SaveArea a, int i) {
        if (a.readData1(PilotList.RECORDS + PilotList.RECORD_SIZE * i) == 0) {
            return EMPTY;
        }
        return isOutOfGame(a, i) ? AWAY : PRESENT;
    }

    static boolean isOutOfGame(SaveArea a, int i) {
        int record = PilotList.RECORDS + PilotList.RECORD_SIZE * i;
        return a.readData1(record + PilotList.OUT_OF_GAME) == 1;
    }

    /** The main character's name: up to 9 bytes from offset 1958, or up to the byte 0x40. */
    static String mainCharacterName(SaveArea a) {
        return SaveNames.decode(SaveNames.read(a, PilotList.MAIN_NAME, PilotList.MAIN_NAME_MAX));
    }

    /** The number of machines: records up to the first whose presence byte is 0 or 255. */
    static int machineCount(SaveArea a) {
        int n = 0;
        while (n < 18) {
            int presence = a.readData1(MachineList.RECORDS + MachineList.RECORD_SIZE * n);
            if (presence == 0 || presence == 255) {
                break;
            }
            n++;
        }
        return n;
    }

    /** The name in entry index: up to 10 bytes or the byte 0x40; a first byte 0xFF is none. */
    static String machineName(SaveArea a, int index) {
        byte[] b = SaveNames.read(a, MachineList.NAMES + MachineList.NAME_SIZE * index,
                MachineList.NAME_MAX);
        if (b.length > 0 && (b[0] & 0xFF) == 0xFF) {
            return NONE;
        }
        return SaveNames.decode(b);
    }
}

package velkor;

import velkor.kaizou.Calculate;

/** The store with this save format's area bases and checksum rule. (Skeleton.) */
public class VKCalculate extends Calculate {
    public static final int SAVE1 = 0;
    public static final int SAVE2 = 4080;
    public static final int SAVE3 = 8160;
    public static final int SAVE4 = 12240;
    public static final int CHUDAN = 16320;

    /** Recomputes and stores the checksum of the area at the current base. */
    public void writeCheckSum() {
        throw new UnsupportedOperationException();
    }
}

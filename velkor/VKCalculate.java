package velkor;

import velkor.kaizou.Calculate;
import velkor.save.SaveArea;
import velkor.store.Backups;

/**
 * The store with this save format's layout: four save areas and the suspend area, each a 4-byte
 * byte-sum checksum at area offset 56 followed by the summed content from area offset 60. As a
 * {@link SaveArea} it serves the reads and writes of the current area to code without a window.
 */
public class VKCalculate extends Calculate implements SaveArea {
    public static final int SAVE1 = 0;
    public static final int SAVE2 = 4080;
    public static final int SAVE3 = 8160;
    public static final int SAVE4 = 12240;
    public static final int CHUDAN = 16320;

    /** Area bases by save-area menu position: save areas 1 to 4, then the suspend area. */
    public static final int[] BASES = {SAVE1, SAVE2, SAVE3, SAVE4, CHUDAN};
    /** Area offset of the 16-bit value that reads 65535 when an area holds no save. */
    static final int SAVE_MARK = 96;

    /** Area offset of an area's checksum and of the first summed byte. */
    static final int CHECKSUM = 56;
    static final int CONTENT = 60;
    /** Area offset of the last summed byte of a save area (4076 bytes of content). */
    static final int CONTENT_END = 4135;
    /** Image index of the last summed byte of the suspend area (16056 bytes of content). */
    static final int CHUDAN_END = 32435;
    /**
     * The largest file read as a save: 4 MiB, over a hundred times the 32436 bytes the layout
     * fills, so a save with trailing data still opens, while a file that cannot be a save is
     * refused before an image is made of it (the image takes four bytes per file byte).
     */
    public static final long MAX_FILE = 4L << 20;

    /** A save written in place keeps its original in the state folder's backups first. */
    public VKCalculate() {
        inPlaceGuard = Backups::copy;
    }

    /**
     * Recomputes and stores the checksum of the area at the current base. The sum is stored at
     * image index base + 56 whether or not relative addressing is on.
     */
    public void writeCheckSum() {
        writeData4(checksumAddress(), computedCheckSum());
    }

    /** The checksum stored for the area at the current base, 0 to 2^32 - 1. */
    public long storedCheckSum() {
        return readData4(checksumAddress()) & 0xFFFFFFFFL;
    }

    /** The sum of the content bytes of the area at the current base. */
    public long computedCheckSum() {
        return getSumUni(data, sa + CONTENT, contentEnd(sa));
    }

    private int checksumAddress() {
        return relative ? CHECKSUM : sa + CHECKSUM;
    }

    public int readData1(int address) {
        return readData(address);
    }

    public void writeData1(int address, int data) {
        writeData(address, data);
    }

    @Override
    public long maxFileSize() {
        return MAX_FILE;
    }

    /** Whether the area at the current base holds a save (area offset 96 is not 65535). */
    public boolean holdsSave() {
        return readData2(SAVE_MARK) != 0xFFFF;
    }

    /** Whether the image reaches the last summed byte of the area at {@code base}. */
    public boolean reaches(int base) {
        return data != null && data.length > contentEnd(base);
    }

    /** Image index of the last summed byte of the area at {@code base}. */
    static int contentEnd(int base) {
        return base == CHUDAN ? CHUDAN_END : base + CONTENT_END;
    }
}

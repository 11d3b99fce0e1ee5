package velkor.kaizou;

/**
 * Save image store: the whole save file in memory, one int (0..255) per byte, with relative
 * addressing over an area base and the general file utilities of the editor.
 * (Skeleton: bodies are filled in by the data-layer work.)
 */
public class Calculate {
    public int[] data;
    public boolean isMaxDriveData = false;
    public int[] maxDriveHead;
    protected int sa = 0;
    protected boolean relative = false;
    protected boolean doprint = false;

    public Calculate() {
    }

    /** Replaces the image with the file's bytes. Returns false when the read failed. */
    public boolean readSaveData(String file) {
        throw new UnsupportedOperationException();
    }

    /** Writes the image over the file, atomically. Returns false when the write failed. */
    public boolean writeSaveData(String file) {
        throw new UnsupportedOperationException();
    }

    public int readData(int address) { throw new UnsupportedOperationException(); }
    public int readData2(int address) { throw new UnsupportedOperationException(); }
    public long readData4(int address) { throw new UnsupportedOperationException(); }
    public void writeData(int address, int d) { throw new UnsupportedOperationException(); }
    public void writeData2(int address, int d) { throw new UnsupportedOperationException(); }
    public void writeData4(int address, long da) { throw new UnsupportedOperationException(); }

    public void setRelative(boolean flag) { relative = flag; }
    public void setSa(int sa) { this.sa = sa; }
    public int getSa() { return sa; }
    public void setDoPrint(boolean flag) { doprint = flag; }

    public static int[] readSaveData(String file, int start, int length) { throw new UnsupportedOperationException(); }
    /** Returns false when the write failed. */
    public static boolean writeSaveData(String file, int[] d) { throw new UnsupportedOperationException(); }
    public static long getSumBi(int[] d, int start, int end) { throw new UnsupportedOperationException(); }
    public static long getSumUni(int[] d, int start, int end) { throw new UnsupportedOperationException(); }
    public static long getSumTetra(int[] d, int start, int end) { throw new UnsupportedOperationException(); }
    public static boolean backup(String in, String out) throws java.io.IOException { throw new UnsupportedOperationException(); }
    public static String makeDifferentNameFile(String outfile) { throw new UnsupportedOperationException(); }
    public static String keta(int k, String numS) { throw new UnsupportedOperationException(); }
}

package velkor.save;

/**
 * Reads and writes of the current save area by area offset: the main window's forwarders, and
 * the store itself for code without a window (the save tool, the undo history's copies).
 * Multi-byte values are little-endian; writes keep the low 8, 16 or 32 bits.
 */
public interface SaveArea {
    int readData1(int address);

    int readData2(int address);

    long readData4(int address);

    void writeData1(int address, int data);

    void writeData2(int address, int data);

    void writeData4(int address, long data);
}

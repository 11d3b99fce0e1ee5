package velkor;

import velkor.kaizou.Calculate;

/** The reads and writes of a store's current save area, for code that runs without a window. */
class StoreArea implements SaveArea {
    final Calculate store;

    StoreArea(Calculate c) {
        this.store = c;
    }

    public int readData1(int address) {
        return store.readData(address);
    }

    public int readData2(int address) {
        return store.readData2(address);
    }

    public long readData4(int address) {
        return store.readData4(address);
    }

    public void writeData1(int address, int data) {
        store.writeData(address, data);
    }

    public void writeData2(int address, int data) {
        store.writeData2(address, data);
    }

    public void writeData4(int address, long data) {
        store.writeData4(address, data);
    }
}

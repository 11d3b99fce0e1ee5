package velkor.kaizou;

import java.io.IOException;

/** One item catalog read from one text file, with per-entry counts and sold flags. (Skeleton.) */
public class Items {
    private int[] nums = new int[0];
    private String[] names = new String[0];
    private int[] kosu = new int[0];
    private boolean[] sell = new boolean[0];

    /** An empty catalog: every name falls back, every code lookup gives -1. */
    public Items() {
    }

    public Items(String itemFile) throws IOException {
        throw new UnsupportedOperationException();
    }

    public boolean readItemFile(String itemFile) throws IOException { throw new UnsupportedOperationException(); }
    public String getItemName(int num) { throw new UnsupportedOperationException(); }
    public int getItemNum(String name) { throw new UnsupportedOperationException(); }
    public void setNumsSa(int sa) { throw new UnsupportedOperationException(); }
    public void setKosu(int[] k) { throw new UnsupportedOperationException(); }
    public void setKosu(int i, int k) { throw new UnsupportedOperationException(); }
    public boolean isSold(int i) { return sell[i]; }
    public int getKosu(int i) { return kosu[i]; }
    public int size() { return nums.length; }
    public String[] getItemNames() { return names; }
    public int[] getItemNums() { return nums; }
}

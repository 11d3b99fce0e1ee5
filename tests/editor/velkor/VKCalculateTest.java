package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;
import testsupport.SaveFixture;

class VKCalculateTest {
    @TempDir
    Path dir;

    static VKCalculate open(Path file, int base) {
        VKCalculate c = new VKCalculate();
        assertTrue(c.readSaveData(file.toString()));
        c.setRelative(true);
        c.setSa(base);
        return c;
    }

    static byte[] randomBytes(int n, long seed) {
        byte[] b = new byte[n];
        new Random(seed).nextBytes(b);
        return b;
    }

    /** Each area's checksum covers exactly its content and lands just before it. */
    @ParameterizedTest
    @CsvSource({
        "0, 0,     60,    4135,  56",
        "1, 4080,  4140,  8215,  4136",
        "2, 8160,  8220,  12295, 8216",
        "3, 12240, 12300, 16375, 12296",
        "4, 16320, 16380, 32435, 16376",
    })
    void checksumOfEachArea(int area, int base, int first, int last, int at) throws Exception {
        byte[] original = randomBytes(SaveFixture.LENGTH, area);
        Path f = Files.write(dir.resolve("s.bin"), original);
        VKCalculate c = open(f, base);
        c.writeCheckSum();
        long sum = 0;
        for (int i = first; i <= last; i++) {
            sum += original[i] & 0xFF;
        }
        assertEquals(sum, c.readData4(56));
        assertEquals(SaveFixture.computedChecksum(original, area), sum);
        byte[] expected = original.clone();
        for (int k = 0; k < 4; k++) {
            expected[at + k] = (byte) (sum >> 8 * k);
        }
        assertTrue(c.writeSaveData(f.toString()));
        assertArrayEquals(expected, Files.readAllBytes(f), "only the four checksum bytes change");
    }

    @Test
    void allFfAndAllZeroContentOfAreaOne() throws Exception {
        SaveFixture fx = new SaveFixture();
        for (int i = 60; i <= 4135; i++) {
            fx.set1(0, i, 0xFF);
        }
        VKCalculate c = open(fx.write(dir.resolve("ff.bin")), VKCalculate.SAVE1);
        c.writeCheckSum();
        assertArrayEquals(new int[] {0x14, 0xDC, 0x0F, 0x00}, Arrays.copyOfRange(c.data, 56, 60));
        assertEquals(1039380, c.readData4(56));

        VKCalculate z = open(new SaveFixture().set4(0, 56, 0x12345678).write(dir.resolve("z.bin")),
                VKCalculate.SAVE1);
        z.writeCheckSum();
        assertArrayEquals(new int[4], Arrays.copyOfRange(z.data, 56, 60));
    }

    @Test
    void checksumLandsInItsAreaEvenWithoutRelativeAddressing() throws Exception {
        VKCalculate c = open(new SaveFixture().set1(1, 60, 7).write(dir.resolve("s.bin")),
                VKCalculate.SAVE2);
        c.setRelative(false);
        c.writeCheckSum();
        assertEquals(7, c.data[4136]);
        assertEquals(0, c.data[56]);
    }

    /** Header and whatever lies behind the suspend area survive an edit and a save. */
    @Test
    void longFileIsWrittenBackWithHeaderAndTailUnchanged() throws Exception {
        byte[] original = randomBytes(40000, 7);
        Path f = Files.write(dir.resolve("s.bin"), original);
        VKCalculate c = open(f, VKCalculate.SAVE2);
        c.writeData2(200, 0xABCD);
        c.writeCheckSum();
        assertTrue(c.writeSaveData(f.toString()));
        byte[] saved = Files.readAllBytes(f);
        assertEquals(40000, saved.length);
        assertArrayEquals(Arrays.copyOfRange(original, 0, 56), Arrays.copyOfRange(saved, 0, 56));
        assertArrayEquals(Arrays.copyOfRange(original, 32436, 40000),
                Arrays.copyOfRange(saved, 32436, 40000));
        assertEquals(0xCD, saved[4080 + 200] & 0xFF);
        assertEquals(0xAB, saved[4080 + 201] & 0xFF);
        assertEquals(SaveFixture.computedChecksum(saved, 1), SaveFixture.storedChecksum(saved, 1));
        assertEquals(SaveFixture.storedChecksum(original, 0), SaveFixture.storedChecksum(saved, 0));
    }

    @Test
    void maxDriveHeaderIsHeldApartAndWrittenBack() throws Exception {
        byte[] original = randomBytes(33000, 3);
        Path f = Files.write(dir.resolve("s.bin"), original);
        VKCalculate c = new VKCalculate();
        c.isMaxDriveData = true;
        assertTrue(c.readSaveData(f.toString()));
        assertEquals(32500, c.data.length);
        assertEquals(500, c.maxDriveHead.length);
        assertEquals(original[500] & 0xFF, c.data[0]);
        assertEquals(original[499] & 0xFF, c.maxDriveHead[499]);
        Path g = dir.resolve("out.bin");
        assertTrue(c.writeSaveData(g.toString()));
        assertArrayEquals(original, Files.readAllBytes(g));
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 10, 499})
    void maxDriveHeaderOfAShortFileFailsWithoutException(int length) throws Exception {
        Path f = Files.write(dir.resolve("s.bin"), randomBytes(length, length));
        VKCalculate c = new VKCalculate();
        c.isMaxDriveData = true;
        String out = SaveFixture.captureOut(() -> assertFalse(c.readSaveData(f.toString())));
        assertEquals("読み込みエラー", out.strip());
        assertEquals(0, c.data.length);
    }

    @Test
    void shortFileReadsAndFailsOnlyWhereAnAccessLeavesTheImage() throws Exception {
        VKCalculate c = open(new SaveFixture(100).set2(0, 96, 0xFFFF).write(dir.resolve("s.bin")),
                VKCalculate.SAVE1);
        assertEquals(100, c.data.length);
        assertEquals(0xFFFF, c.readData2(96));
        org.junit.jupiter.api.Assertions.assertThrows(IndexOutOfBoundsException.class,
                c::writeCheckSum);
        assertEquals(0, c.readData4(56), "a failed checksum writes nothing");
    }
}

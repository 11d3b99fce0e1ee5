import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.JarURLConnection;
import java.net.MalformedURLException;
import java.net.URISyntaxException;
import java.net.URL;
import java.security.Permission;
import java.util.jar.JarFile;

/**
 * A connection to an entry of the application's archive by its "jar:" URL: the entry's bytes
 * come from memory; the jar file itself, for code that asks for it, is the executable opened as
 * a jar (as java -jar gives the application's jar).
 */
public class MemoryJarURLConnection extends JarURLConnection {
    private final byte[] data;
    private JarFile jar;

    public MemoryJarURLConnection(URL url, byte[] data) throws MalformedURLException {
        super(url);
        this.data = data;
    }

    public void connect() {
        connected = true;
    }

    public InputStream getInputStream() {
        connect();
        return new ByteArrayInputStream(data);
    }

    public int getContentLength() {
        return data.length;
    }

    public long getContentLengthLong() {
        return data.length;
    }

    public String getContentType() {
        String type = guessContentTypeFromName(getEntryName());
        return type != null ? type : "content/unknown";
    }

    /** Reading memory needs no permission. */
    public Permission getPermission() {
        return null;
    }

    public synchronized JarFile getJarFile() throws IOException {
        if (jar == null) {
            try {
                jar = new JarFile(new File(getJarFileURL().toURI()));
            } catch (URISyntaxException e) {
                throw new IOException(e);
            }
        }
        return jar;
    }
}

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.net.URL;
import java.net.URLConnection;
import java.security.Permission;

/** A connection to one archive entry held in memory. */
public class MemoryURLConnection extends URLConnection {
    private final byte[] data;

    public MemoryURLConnection(URL url, byte[] data) {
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
        String type = guessContentTypeFromName(url.getFile());
        return type != null ? type : "content/unknown";
    }

    /** Reading memory needs no permission. */
    public Permission getPermission() {
        return null;
    }
}

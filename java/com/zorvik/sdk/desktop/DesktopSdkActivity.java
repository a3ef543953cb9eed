package com.zorvik.sdk.desktop;

import com.zorvik.engine.ZorvikPlayer;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * A desktop stand-in for the publisher SDK's activity: it has the SDK's fifteen request methods, records every
 * call with its arguments, and answers each request as the SDK would, with messages to the registered engine
 * object, sent from a thread of its own. It answers success, or failure once {@link #setAnswerFailure} is set.
 */
public final class DesktopSdkActivity {
    private final List<String> calls = new ArrayList<>();
    private final ExecutorService answers = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "desktop-sdk-answers");
        thread.setDaemon(true);
        return thread;
    });
    private volatile String objectName;
    private volatile boolean answerFailure;
    private volatile boolean throwing;

    /** Makes a stand-in the engine player's current activity and returns it (typed as the player holds it). */
    public static Object install() {
        DesktopSdkActivity activity = new DesktopSdkActivity();
        ZorvikPlayer.currentActivity = activity;
        return activity;
    }

    /** Answers every later request with its failure message(s) when {@code failure} is true. */
    public void setAnswerFailure(boolean failure) {
        answerFailure = failure;
    }

    /** Makes every later request throw once it is recorded, as a broken SDK would. */
    public void setThrowing(boolean throwOnRequest) {
        throwing = throwOnRequest;
    }

    public boolean answersFailure() {
        return answerFailure;
    }

    /** The calls recorded since the last take, one per line, as {@code name(arg, ...)} with texts quoted. */
    public synchronized String takeCalls() {
        String taken = String.join("\n", calls);
        calls.clear();
        return taken;
    }

    /** Returns once every answer queued so far has been sent. */
    public void flush() throws Exception {
        answers.submit(() -> {}).get(10, TimeUnit.SECONDS);
    }

    public void setEngineGameObjectName(String name) {
        record("setEngineGameObjectName", name);
        objectName = name;
    }

    public void requestSdkInit() {
        record("requestSdkInit");
        if (answerFailure) {
            answer("onInitFailure", error("init failed"));
        } else {
            answer("onInitSuccess", "{}");
            answer("onAdInitSuccess", "{}");
        }
    }

    public void requestSdkLogin() {
        record("requestSdkLogin");
        if (answerFailure) {
            answer("onLoginFailure", error("login failed"));
            return;
        }
        answer("onLoginSuccess", json("userId", "10001", "userName", "desktop-player", "vsign", "desktop-signature",
                                      "time", Long.toString(System.currentTimeMillis() / 1000)));
        answer("onGetRealNameStatusSuccess", "{\"isReal\":true,\"isAdult\":true,\"age\":28}");
    }

    public void requestSdkLogout() {
        record("requestSdkLogout");
        answer(answerFailure ? "onLogoutFailure" : "onLogoutSuccess", answerFailure ? error("logout failed") : "{}");
    }

    public void requestSdkExitGame() {
        record("requestSdkExitGame");
        answer(answerFailure ? "onContinueGame" : "onExitGame", "{}");
    }

    public void requestSdkSubmitRoleInfo(String scene, String roleId, String roleName, String roleLevel,
                                         String serverId, String serverName, String vipLevel, String power,
                                         String createTime, String balance, String currency) {
        record("requestSdkSubmitRoleInfo", scene, roleId, roleName, roleLevel, serverId, serverName, vipLevel, power,
               createTime, balance, currency);
        answer(answerFailure ? "onSubmitRoleInfoFailure" : "onSubmitRoleInfoSuccess",
               answerFailure ? error("role report failed") : "{}");
    }

    public void requestSdkPay(String productId, String orderId, String channel, String extraInfo, String productName,
                              String productDesc, String roleId, String roleName, String roleLevel, String serverId,
                              String serverName, String vipLevel, String power, String balance, String currency) {
        record("requestSdkPay", productId, orderId, channel, extraInfo, productName, productDesc, roleId, roleName,
               roleLevel, serverId, serverName, vipLevel, power, balance, currency);
        if (answerFailure)
            answer("onPayFailure", json("orderId", orderId, "msg", failure("pay failed")));
        else
            answer("onPaySuccess", json("orderId", orderId, "productId", productId, "msg", "paid"));
    }

    public void requestSdkUserCenter() {
        record("requestSdkUserCenter");
        if (answerFailure) {
            answer("onOpenUserCenterFailure", error("user centre failed"));
        } else {
            answer("onOpenUserCenterSuccess", "{}");
            answer("onCloseUserCenter", "{}");
        }
    }

    public void requestSdkRewardAd(String placementId) {
        record("requestSdkRewardAd", placementId);
        if (answerFailure) {
            answer("onRewardedAdPlayFailure",
                   "{\"placementId\":" + quote(placementId) + ",\"msg\":" + quote(failure("no advert")) + ",\"isDisconnected\":true}");
            return;
        }
        for (String event : new String[] {"onRewardedAdStartPlay", "onRewardedAdEndPlay", "onRewardedAdReward",
                                          "onRewardedAdClosed"})
            answer(event, json("placementId", placementId));
    }

    public void requestSdkInterstitialAd(String placementId) {
        record("requestSdkInterstitialAd", placementId);
        if (answerFailure) {
            answer("onInterstitialAdShowFailure", json("placementId", placementId, "msg", failure("no advert")));
            return;
        }
        for (String event : new String[] {"onInterstitialAdShow", "onInterstitialAdStardPlay",
                                          "onInterstitialAdEndPlay", "onInterstitialAdClosed"})
            answer(event, json("placementId", placementId));
    }

    public void requestSdkUploadArchivesFile(String filePath, String fileName) {
        record("requestSdkUploadArchivesFile", filePath, fileName);
        answer(answerFailure ? "onUploadArchivesFileFailure" : "onUploadArchivesFileSuccess",
               answerFailure ? error("upload failed") : "{}");
    }

    public void requestSdkDownloadArchivesFile(boolean needDownload, String filePath) {
        record("requestSdkDownloadArchivesFile", needDownload, filePath);
        if (answerFailure)
            answer("onDownloadArchivesFileFailure", error("download failed"));
        else
            answer("onDownloadArchivesFileSuccess",
                   json("downloadAddress", "desktop://archives/save.dat", "filePath", filePath));
    }

    public void requestSdkCloseRightAgeFloatView() {
        record("requestSdkCloseRightAgeFloatView");
    }

    public void requestSdkCloseAccountChange(boolean isClose) {
        record("requestSdkCloseAccountChange", isClose);
    }

    public void requestSdkGameProgressPoint(String point, String extra) {
        record("requestSdkGameProgressPoint", point, extra);
        answer(answerFailure ? "onSubmitGameProgressPointFailure" : "onSubmitGameProgressPointSuccess",
               answerFailure ? error("progress point failed") : "{}");
    }

    private synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0)
                line.append(", ");
            line.append(args[i] instanceof String ? quote((String) args[i]) : String.valueOf(args[i]));
        }
        calls.add(line.append(')').toString());
        if (throwing)
            throw new IllegalStateException("desktop SDK stand-in told to fail");
    }

    // Like the SDK, answers go to the object registered when the request was made; without one, nobody hears.
    private void answer(String operation, String payload) {
        String target = objectName;
        if (target == null)
            return;
        answers.execute(() -> {
            try {
                ZorvikPlayer.postMessage(target, operation, payload);
            } catch (RuntimeException error) {
                System.err.println("desktop SDK: " + operation + " not delivered: " + error.getMessage());
            }
        });
    }

    private static String error(String message) {
        return json("msg", failure(message));
    }

    private static String failure(String message) {
        return message + " (desktop stand-in)";
    }

    private static String json(String... keysAndValues) {
        StringBuilder object = new StringBuilder("{");
        for (int i = 0; i + 1 < keysAndValues.length; i += 2) {
            if (i > 0)
                object.append(',');
            object.append(quote(keysAndValues[i])).append(':').append(quote(keysAndValues[i + 1]));
        }
        return object.append('}').toString();
    }

    /** The text as a JSON string literal, or {@code null}. */
    static String quote(String text) {
        if (text == null)
            return "null";
        StringBuilder quoted = new StringBuilder("\"");
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\')
                quoted.append('\\').append(c);
            else if (c == '\n')
                quoted.append("\\n");
            else if (c < 0x20)
                quoted.append(String.format("\\u%04x", (int) c));
            else
                quoted.append(c);
        }
        return quoted.append('"').toString();
    }
}

import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useFocusEffect } from "expo-router";
import { observer } from "mobx-react-lite";
import { useCallback, useRef } from "react";
import { ScrollView, StyleSheet, View } from "react-native";

import { isPremium } from "@/account/premium";
import { isAbort } from "@/account/request";
import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { openUrl } from "@/components/openUrl";
import { SubmitButton } from "@/components/SubmitButton";
import { ThemedText } from "@/components/ThemedText";
import { AppSettings } from "@/config/AppSettings";
import { CodeOwnerLeftError, POLL_INTERVAL_MS } from "@/stores/ConnectCodeStore";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { pageConsole } from "@/utils/Logger";
import { useSubmitting } from "@/utils/useSubmitting";

import { ConnectCodePanel } from "./ConnectCodePanel";

const FEATURES = [
  "premium.featureUnlimitedBandwidth",
  "premium.featureAllServers",
  "premium.featurePrioritySupport",
  "premium.featureNoTimeLimits",
  "premium.featureAdvancedSecurity",
  "premium.featureAdFree",
];

/** The products page for this device: the code goes in as a query value, whatever it holds. */
export function productsUrl(code: string): string {
  return `${AppSettings.websiteUrl}/products?code=${encodeURIComponent(code)}`;
}

/** The premium offer, bought on the website through a connect code that links it to this device. */
export const PremiumScreen = observer(function PremiumScreen() {
  const { user, connectCode, toast } = useRootStore();
  const { t } = useI18n();
  const { colors } = useTheme();
  const [creating, run] = useSubmitting();
  const scroll = useRef<ScrollView>(null);
  const loggedIn = user.isLoggedIn;
  const code = connectCode.code;
  const premium = isPremium(user.user);

  // A code from an earlier visit, or one just created, belongs to the account signed in here.
  useFocusEffect(
    useCallback(() => {
      if (!loggedIn || !code) return;
      connectCode.connectWithCode(code).catch((error: unknown) => {
        if (!isAbort(error)) pageConsole.error("Failed to auto-connect with existing code:", error);
      });
    }, [loggedIn, code, connectCode]),
  );
  useFocusEffect(
    useCallback(
      () => () => {
        if (connectCode.isPolling) connectCode.stopPolling();
      },
      [connectCode],
    ),
  );

  const getPremium = () =>
    run(async () => {
      try {
        const created = await connectCode.createConnectCode();
        connectCode.startPolling(POLL_INTERVAL_MS);
        await openUrl(productsUrl(created), [created]);
      } catch (error) {
        // Left the screen meanwhile: nobody waits for the products page any more. Or
        // the account was left meanwhile, which the store has told the user.
        if (isAbort(error) || error instanceof CodeOwnerLeftError) return;
        pageConsole.error("Failed to create connect code:", error);
        toast.error(t("premium.paymentFailed"));
      }
    });

  return (
    <>
      <Header title={t("premium.title")} />
      <Content scroll scrollRef={scroll} testID="screen-premium">
        <View style={styles.page}>
          <View style={[styles.badge, { backgroundColor: colors.primary }]}>
            <MaterialIcons name="star" size={IconSize.X4} color="#FFFFFF" />
            <ThemedText fontFamily="semiBold" color="textOnPrimary">
              {t("premium.badge")}
            </ThemedText>
          </View>
          {loggedIn ? (
            <View style={styles.row}>
              <ThemedText color="textSecondary">{t("premium.currentStatus")}</ThemedText>
              <ThemedText
                fontFamily="semiBold"
                color={premium ? "primary" : "textPrimary"}
                testID="premium-status"
              >
                {t(premium ? "premium.premiumActive" : "premium.freePlan")}
              </ThemedText>
            </View>
          ) : null}
          <View style={styles.features}>
            <ThemedText fontFamily="bold" size="F18">
              {t("premium.featuresTitle")}
            </ThemedText>
            {FEATURES.map((key) => (
              <View key={key} style={styles.feature}>
                <MaterialIcons name="check" size={IconSize.X5} color={colors.primary} />
                <ThemedText>{t(key)}</ThemedText>
              </View>
            ))}
          </View>
          <View>
            <ThemedText fontFamily="bold" size="F24">
              {t("premium.price")}
            </ThemedText>
            <ThemedText color="textSecondary">{t("premium.priceSubtitle")}</ThemedText>
          </View>
          {/* The panel pushes the button down, below the fold of a small window. */}
          <ConnectCodePanel onShown={() => scroll.current?.scrollToEnd({ animated: true })} />
          <ThemedText size="F12" color="textTertiary" style={styles.centred}>
            {t("premium.paymentSecureWeb")}
          </ThemedText>
          {premium ? (
            <View style={styles.already} testID="premium-already">
              <MaterialIcons name="check-circle" size={IconSize.X16} color={colors.primary} />
              <ThemedText fontFamily="bold" size="F18">
                {t("premium.alreadyPremium")}
              </ThemedText>
              <ThemedText color="textSecondary">{t("premium.enjoyFeatures")}</ThemedText>
            </View>
          ) : (
            <SubmitButton
              testID="premium-get"
              label={t("premium.getPremium")}
              disabled={creating}
              onPress={() => void getPremium()}
            />
          )}
          <ThemedText size="F11" color="textTertiary" style={styles.centred}>
            {t("premium.terms")}
          </ThemedText>
        </View>
      </Content>
    </>
  );
});

const styles = StyleSheet.create({
  page: { gap: Spacing.X10 },
  badge: {
    flexDirection: "row",
    alignItems: "center",
    alignSelf: "center",
    gap: Spacing.X2,
    paddingHorizontal: Spacing.X8,
    paddingVertical: Spacing.X3,
    borderRadius: Spacing.X12,
    marginTop: Spacing.X8,
  },
  row: { flexDirection: "row", justifyContent: "space-between", alignItems: "center" },
  features: { gap: Spacing.X5 },
  feature: { flexDirection: "row", alignItems: "center", gap: Spacing.X4 },
  already: { alignItems: "center", gap: Spacing.X4 },
  centred: { textAlign: "center" },
});

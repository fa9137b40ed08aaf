// The hidden diagnostics screen: the page's and the VPN service's log lines merged,
// refreshed every 2 s, filtered and copied; and the metadata of every store.
import * as Clipboard from "expo-clipboard";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { ActivityIndicator, FlatList, Pressable, ScrollView, StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import type { RootStore } from "@/stores/RootStore";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { pageConsole } from "@/utils/Logger";

import { DiagnosticsLogs, getDaemonLogs } from "./DiagnosticsLogs";
import { LogRow } from "./LogRow";
import { copyText, filterLogs, type DiagnosticsFilter, type LogFilter } from "./logEntries";

const FILTERS: readonly [DiagnosticsFilter, string][] = [
  ["infos", "diagnostics.filterInfos"],
  ["all", "diagnostics.filterAll"],
  ["app", "diagnostics.filterApp"],
  ["daemon", "diagnostics.filterDaemon"],
  ["errors", "diagnostics.filterErrors"],
];

async function copyAndTell(root: RootStore, text: string): Promise<void> {
  await Clipboard.setStringAsync(text);
  root.toast.success(root.i18n.t("diagnostics.dataCopied"));
}

function useDiagnosticsLogs(root: RootStore): DiagnosticsLogs {
  const [logs] = useState(
    () =>
      new DiagnosticsLogs({
        appLogs: () => root.log.getLogs(),
        daemonLogs: getDaemonLogs,
      }),
  );
  useEffect(() => {
    logs.start();
    return () => logs.stop();
  }, [logs]);
  return logs;
}

function useMetadataText(root: RootStore): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    root.getMetadata().then(
      (metadata) => live && setText(JSON.stringify(metadata, null, 2)),
      (error: unknown) => pageConsole.warn("Failed to read the stores' metadata:", error),
    );
    return () => {
      live = false;
    };
  }, [root]);
  return text;
}

export const DiagnosticsScreen = observer(function DiagnosticsScreen() {
  const root = useRootStore();
  const { t } = useI18n();
  const [filter, setFilter] = useState<DiagnosticsFilter>("infos");
  const logs = useDiagnosticsLogs(root);
  const metadata = useMetadataText(root);

  return (
    <>
      <Header title={t("diagnostics.title")} />
      <View style={styles.screen} testID="screen-diagnostics">
        <View style={styles.filters}>
          {FILTERS.map(([key, label]) => (
            <Pressable
              key={key}
              accessibilityRole="button"
              accessibilityState={{ selected: filter === key }}
              onPress={() => setFilter(key)}
              testID={`diagnostics-filter-${key}`}
              style={styles.filter}
            >
              <ThemedText size="F12" fontFamily={filter === key ? "bold" : "regular"}>
                {t(label)}
              </ThemedText>
            </Pressable>
          ))}
        </View>
        {filter === "infos" ? (
          <InfosView text={metadata} onCopy={(text) => void copyAndTell(root, text)} />
        ) : (
          <LogsView logs={logs} filter={filter} onCopy={(text) => void copyAndTell(root, text)} />
        )}
      </View>
    </>
  );
});

function InfosView({ text, onCopy }: { text: string | null; onCopy(text: string): void }) {
  return (
    <ScrollView style={styles.fill} contentContainerStyle={styles.infos}>
      <Pressable onPress={() => text !== null && onCopy(text)} testID="diagnostics-infos">
        <ThemedText size="F10" fontFamily="mono" selectable>
          {text ?? ""}
        </ThemedText>
      </Pressable>
    </ScrollView>
  );
}

const LogsView = observer(function LogsView({
  logs,
  filter,
  onCopy,
}: {
  logs: DiagnosticsLogs;
  filter: LogFilter;
  onCopy(text: string): void;
}) {
  const { t } = useI18n();
  const { colors } = useTheme();
  const shown = filterLogs(logs.entries, filter);
  return (
    <View style={styles.fill}>
      <View style={styles.logsHeader}>
        <ThemedText size="F14" fontFamily="semiBold" testID="diagnostics-count">
          {`${t("diagnostics.logs")} (${shown.length})`}
        </ThemedText>
        <View style={styles.actions}>
          <Pressable
            accessibilityRole="button"
            disabled={logs.loading}
            onPress={() => void logs.refresh()}
            testID="diagnostics-refresh"
            style={styles.action}
          >
            {logs.loading ? <ActivityIndicator size="small" color={colors.primary} /> : null}
            <ThemedText size="F12">{t("diagnostics.refresh")}</ThemedText>
          </Pressable>
          <Pressable
            accessibilityRole="button"
            onPress={() => onCopy(copyText(shown))}
            testID="diagnostics-copy"
            style={styles.action}
          >
            <ThemedText size="F12">{t("diagnostics.copy")}</ThemedText>
          </Pressable>
        </View>
      </View>
      {shown.length === 0 ? (
        <ThemedText size="F12" color="textTertiary" style={styles.empty} testID="diagnostics-empty">
          {t(logs.loading ? "diagnostics.loading" : "diagnostics.noLogs")}
        </ThemedText>
      ) : (
        <FlatList
          inverted
          data={[...shown].reverse()}
          keyExtractor={(_, index) => String(shown.length - index)}
          renderItem={({ item }) => <LogRow entry={item} />}
          style={styles.fill}
          testID="diagnostics-list"
        />
      )}
    </View>
  );
});

const styles = StyleSheet.create({
  screen: { flex: 1, paddingHorizontal: Spacing.X8 },
  fill: { flex: 1 },
  filters: {
    flexDirection: "row",
    justifyContent: "space-evenly",
    paddingVertical: Spacing.X5,
  },
  filter: { paddingHorizontal: Spacing.X4, paddingVertical: Spacing.X3 },
  infos: { paddingVertical: Spacing.X5 },
  logsHeader: {
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-between",
    paddingVertical: Spacing.X4,
  },
  actions: { flexDirection: "row", gap: Spacing.X6 },
  action: { flexDirection: "row", alignItems: "center", gap: Spacing.X3, padding: Spacing.X3 },
  empty: { textAlign: "center", marginTop: Spacing.X12 },
});

export { DiagnosticsScreen as default } from "@/screens/diagnostics/DiagnosticsScreen";

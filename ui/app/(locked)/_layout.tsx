export { FadeStack as default } from "@/components/FadeStack";

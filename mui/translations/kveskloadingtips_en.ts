<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>KVeskLoadingTipsWidget</name>
    <message>
        <source>Press F1 in the.</source>
        <translation>Press</translation>
    </message>
    <message>
        <source>office question so easy.</source>
        <translation>for answers to your office questions.</translation>
    </message>
    <message>
        <source>Loading tips</source>
        <translation>Loading tips</translation>
    </message>
</context>
<context>
    <name>KVeskScrollLabel</name>
    <message>
        <source>Press F1 to open this tip.</source>
        <translation>Press F1 to open this tip.</translation>
    </message>
</context>
</TS>
